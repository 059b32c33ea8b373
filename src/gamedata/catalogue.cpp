// The resource catalogue: one flat list of every room, costume, script,
// sound, font and digital sound of the loaded index, in that order.
#include <cstdarg>

#include "gamedata/game.h"

// Only the first resource_count entries are current; a rebuild overwrites from the front and
// doesn't clear what lies beyond the count.
ResourceEntry resource_list[CATALOGUE_SLOTS];
uint16_t resource_count = 0;
// Goes up on every rebuild, so a changed value means that list indices kept from before may now
// name other entries.
uint32_t catalogue_serial = 0;

// Appends an entry; a catalogue that is full drops the rest.
static void add(uint8_t kind, unsigned number, unsigned room, uint32_t offset,
                const char* fmt, ...) {
  if (resource_count >= CATALOGUE_SLOTS) return;
  ResourceEntry& e = resource_list[resource_count++];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(e.label, sizeof e.label, fmt, ap);
  va_end(ap);
  e.kind = kind;
  e.number = (uint8_t)number;
  e.room = (uint16_t)room;
  e.offset = offset;
}

static void add_table(uint8_t kind, const char* fmt, const uint8_t* rooms,
                      const uint32_t* offsets, uint32_t count) {
  for (uint32_t i = 1; i < count && i < TABLE_SLOTS; i++) {
    // Skipped slots leave no gap in the list, so an entry's list index is not its resource number;
    // e.number holds that.
    if (rooms[i] == 0 || rooms[i] == 255) continue;
    add(kind, i, rooms[i], offsets[i], fmt, i, (unsigned)rooms[i]);
  }
}

void build_catalogue() {
  catalogue_serial++;
  resource_count = 0;
  for (uint32_t i = 1; i < idx.numrooms && i < TABLE_SLOTS; i++) {
    unsigned disk = idx.rooms[i];
    if (disk == 0 && version != 6) continue;
    if (disk > 63) continue;
    if (!check_room(i)) continue;
    // Up to version 4 the disk byte is printed as a character: 49 shows as "#001", while later
    // versions print it as the number "#049".
    if (version <= 4)
      add(KIND_ROOM, i, i, 0, "Room    #%.3u on Disk #00%c", i, (char)disk);
    else  // rooms 100 and above have no name slot: their name is empty
      add(KIND_ROOM, i, i, 0, "Room    #%.3u on Disk #%.3u %-9s", i, disk,
          i < ROOM_NAMES ? idx.roomnames[i] : "");
  }
  add_table(KIND_COSTUME, "Costume #%.3u in Room #%.3u", idx.costumes, idx.costoff,
            idx.numcostumes);
  add_table(KIND_SCRIPT, "Script  #%.3u in Room #%.3u", idx.scripts, idx.scroff,
            idx.numscripts);
  add_table(KIND_SOUND, "Sound   #%.3u in Room #%.3u", idx.sounds, idx.sndoff, idx.numsounds);
  // Unlike the tables above, fonts count from slot 0.
  for (uint32_t i = 0; i < idx.numfonts && i < TABLE_SLOTS; i++) {
    if (idx.fonts[i] == 0 || idx.fonts[i] == 255) continue;
    add(KIND_FONT, i, idx.fonts[i], idx.fontoff[i], "Font    #%.3u in Room #%.3u", i,
        (unsigned)idx.fonts[i]);
  }
  // The label counts from 1 but the stored number from 0: slot 0 reads "#001".
  for (uint32_t i = 0; i < idx.numdigis && i < TABLE_SLOTS; i++)
    add(KIND_DIGI, i, 0, idx.digioff[i], "Digital Sound #%.3u", i + 1);
}

const char* list_getter(int index, int* list_size) {
  // Allegro's list box protocol: a negative index asks for the item count, not a label.
  if (index < 0) {
    if (list_size) *list_size = resource_count;
    return nullptr;
  }
  if (index >= resource_count) return nullptr;
  return resource_list[index].label;
}
