// Writes the seed corpora of the fuzz harnesses from the sample-game writer:
//   mkseeds <dir>   makes <dir>/game, <dir>/detect, <dir>/export, <dir>/room, <dir>/codec, <dir>/viewer,
//                   <dir>/script, <dir>/png.
//   mkseeds --replay <input> <dir>
//                   writes the game a game or export harness input makes into
//                   <dir>, for looking at a finding with korvane-cli.
#include <sys/stat.h>

#include <cstring>

#include "fuzz_support.h"
#include "gamedata/fixtures.h"
#include "writer/assembler.h"
#include "writer/demo_scripts.h"
#include "writer/enc_cells.h"
#include "writer/enc_akos.h"
#include "writer/enc_costume.h"
#include "writer/enc_ega.h"
#include "writer/enc_font.h"
#include "writer/enc_indy.h"
#include "writer/enc_mask.h"
#include "writer/enc_sound.h"
#include "writer/enc_vga.h"
#include "writer/enc_voc.h"

using fz::Bytes;

// Set once in main before the first call of seed(), which builds each corpus path from it.
static std::string root;
// Runs on across the corpora instead of restarting in each, so no two seeds of a run share a name,
// and its final value is the total printed at the end.
static unsigned counter = 0;

// Stores head followed by body as one input. The result of mkdir is ignored because the corpus
// directory exists from the second seed on; a file that can't be opened aborts the run in
// write_file().
static void seed(const std::string& corpus, const Bytes& head, const Bytes& body) {
  std::string d = root + "/" + corpus;
  mkdir(d.c_str(), 0755);
  Bytes b = head;
  writer::append(b, body);
  char name[32];
  snprintf(name, sizeof name, "/seed%05u", counter++);
  fz::write_file(d + name, b.data(), b.size());
}

// An input of the codec harness.
static void codec_seed(unsigned codec, unsigned w, unsigned h, uint8_t flags, int32_t position,
                       const Bytes& stream) {
  // The header is ten bytes, numbers low byte first: codec, width, height, flags, then the
  // position in four bytes. A width of 600 (0x0258) is stored as 58 02.
  Bytes head = {(uint8_t)codec, (uint8_t)w, (uint8_t)(w >> 8), (uint8_t)h, (uint8_t)(h >> 8), flags};
  for (int i = 0; i < 4; i++) head.push_back((uint8_t)((uint32_t)position >> (8 * i)));
  seed("codec", head, stream);
}

// The first picture of a demo room, or a small gradient.
static writer::Picture demo_picture(int v, unsigned w, unsigned h) {
  // Pixels are pushed row by row. Where the asked size reaches past the room's picture, the
  // gradient fills in: x 20, y 3 gives 23 & 15 = 7.
  writer::RoomDesc r = writer::demo_room(v, 1, 5);
  writer::Picture p;
  p.width = w;
  p.height = h;
  for (unsigned y = 0; y < h; y++)
    for (unsigned x = 0; x < w; x++)
      p.pixels.push_back(r.picture.width > x && r.picture.height > y ? r.picture.at(x, y)
                                                                     : (uint8_t)((x + y) & 15));
  return p;
}

int main(int argc, char** argv) {
  if (argc == 4 && strcmp(argv[1], "--replay") == 0) {
    fz::init_once();
    Bytes in = fz::read_file(argv[2]);
    fz::GameInput gi;
    if (!gi.apply(in.data(), in.size())) return 1;
    std::string cmd = "mkdir -p '" + std::string(argv[3]) + "' && cp " + gi.fd->dir + "* '" +
                      argv[3] + "'";
    int rc = system(cmd.c_str());
    gi.restore();
    printf("fixture %u (version %d), file %s\n", (unsigned)in[0] % fz::FIXTURES, gi.fd->version,
           gi.fd->files[gi.which].first.c_str());
    return rc == 0 ? 0 : 1;
  }
  if (argc != 2) {
    fprintf(stderr, "usage: mkseeds <dir>\n");
    return 2;
  }
  root = argv[1];
  mkdir(root.c_str(), 0755);
  fz::init_once();

  // Games: every file of every fixture, large ones as a prefix laid over the
  // file.
  for (unsigned k = 0; k < fz::FIXTURES; k++) {
    const fz::FixtureDir& fd = fz::fixture_dir(k);
    for (size_t i = 0; i < fd.files.size() && i < 64; i++) {
      Bytes plain = fd.files[i].second;
      writer::xor_bytes(plain, fz::file_key(fd.version, fd.files[i].first));
      uint8_t sel = (uint8_t)i;
      if (plain.size() > 16384) {
        plain.resize(16384);
        sel |= 0x40;
      }
      seed("game", {(uint8_t)k, sel}, plain);
      // The export harness takes the export switches from a last byte.
      plain.push_back((uint8_t)(i * 7 + k));
      seed("export", {(uint8_t)k, sel}, plain);
    }
  }

  // Directories: every fixture's files, each cut to 4096 bytes.
  for (unsigned k = 0; k < fz::FIXTURES; k++) {
    const fz::FixtureDir& fd = fz::fixture_dir(k);
    Bytes in;
    for (size_t i = 0; i < fd.files.size() && i < 16; i++) {
      const std::string& n = fd.files[i].first;
      in.push_back((uint8_t)n.size());
      writer::append(in, Bytes(n.begin(), n.end()));
      size_t len = fd.files[i].second.size() < 4096 ? fd.files[i].second.size() : 4096;
      writer::put16(in, (unsigned)len);
      in.insert(in.end(), fd.files[i].second.begin(), fd.files[i].second.begin() + (long)len);
    }
    seed("detect", {}, in);
  }

  // Scripts: the demo scripts of every generation, each as its own input.
  for (int g = 3; g <= 7; g++) {
    const uint8_t head = (uint8_t)(g - 3);
    seed("script", {head}, writer::assemble(g, writer::demo_entry_source(g, 1)));
    seed("script", {head}, writer::assemble(g, writer::demo_exit_source(g, 2)));
    for (unsigned k = 0; k < 2; k++)
      seed("script", {(uint8_t)(head + 5 * k)}, writer::assemble(g, writer::demo_local_source(g, 3, k)));
    for (unsigned verb : {1u, 2u, 255u})
      seed("script", {head}, writer::assemble(g, writer::demo_verb_source(g, 17, verb, "door")));
    seed("script", {(uint8_t)(head + 20)}, writer::demo_global_script(g, 4, "caf{byte:0x82} {int:g3}"));
  }

  // PNG image data: demo room pictures as the PNG writer gives them to the
  // run coder (rows of a filter byte and the pixels).
  for (int v : {4, 6, 8}) {
    const writer::RoomDesc r = writer::demo_room(v, 1, 7);
    const unsigned stride = r.picture.width + 1;
    Bytes rows;
    for (unsigned y = 0; y < r.picture.height; y++) {
      rows.push_back(0);
      rows.insert(rows.end(), r.picture.pixels.begin() + (long)(y * r.picture.width),
                  r.picture.pixels.begin() + (long)((y + 1) * r.picture.width));
    }
    seed("png", {(uint8_t)((stride - 1) & 0xFF), (uint8_t)((stride - 1) >> 8)}, rows);
  }

  // Rooms: the demo rooms of every version.
  for (int v = 1; v <= 9; v++) {
    writer::GameDesc g = fz::demo_game(v);
    for (unsigned r = 0; r < g.rooms.size(); r++)
      seed("room", {(uint8_t)(v - 1), (uint8_t)(r + 4 * (r % 7))}, writer::room_block(g.rooms[r], v));
  }

  // Rooms whose objects share an image offset or hold no image.
  for (int v : {3, 4, 5, 8}) {
    writer::RoomDesc r = writer::demo_room(v, 2, 9);
    if (r.objects.size() < 2) continue;
    writer::ObjectDesc& o = r.objects[1];
    if (v <= 4) {
      o.image_form = writer::IMAGE_SHARED;
      o.shares = 0;
      o.width = (uint16_t)(o.width + 8);
    } else {
      o.image_form = writer::IMAGE_NONE;
    }
    if (v == 4 && r.objects.size() > 2) r.objects.back().image_form = writer::IMAGE_NONE;
    seed("room", {(uint8_t)(v - 1), 1}, writer::room_block(r, v));
  }

  // Codecs: pictures and masks from the encoders.
  const unsigned W = 64, H = 40;
  for (int v : {5, 8}) {
    writer::Picture p = demo_picture(v == 5 ? 7 : v, W, H);
    codec_seed(0, W, H, (uint8_t)v, 0, writer::encode_vga(p, v));
    codec_seed(0, W, H, (uint8_t)(v | 0x40), 0, writer::encode_vga(p, v, writer::VGA_SMALLEST, true));
  }
  codec_seed(1, W, H, 6, 0, writer::encode_indy(demo_picture(6, W, H)));
  {
    writer::Picture m = demo_picture(5, W, H);
    for (auto& px : m.pixels) px = px & 1;
    codec_seed(2, W, H, 0x15, 0, writer::encode_mask(m, 5));
    codec_seed(2, W, H, 0x18, 0, writer::encode_mask(m, 8));
    codec_seed(3, W, H, 0x13, 0, writer::encode_lamask(m));
  }
  for (int method = 0; method < writer::EGA_METHOD_COUNT; method++) {
    writer::Picture p = demo_picture(4, W, H);
    for (auto& px : p.pixels) px &= 15;
    codec_seed(4, W, H, 4, 0, writer::ega_encode(p, method));
    codec_seed(5, W, H, 3, 0, writer::la_encode(p, method));
  }
  {
    Bytes table;
    for (unsigned i = 0; i < 600; i++) table.push_back((uint8_t)(i / 7 % 5));
    for (int method = 0; method < writer::OLD_METHOD_COUNT; method++)
      codec_seed(6, 600, 0, 1, method, writer::old_encode(table, method));
    Bytes cells;
    for (unsigned i = 0; i < 300; i++) cells.push_back((uint8_t)(i * 37));
    codec_seed(7, 80, 64, 1, 0, cells);
    codec_seed(8, 80, 64, 0x11, 0, cells);
    Bytes obj;
    for (unsigned i = 0; i < 3 * 4 * 3; i++) obj.push_back((uint8_t)(i % 5));
    codec_seed(9, 32, 24, 0x12, 0, writer::old_encode(obj, writer::OLD_MIXED));
  }

  // Viewers: costumes, fonts, text, sounds, towns samples, VOC blocks and
  // MONSTER.SOU of every version that has them.
  for (int v = 1; v <= 9; v++) {
    Bytes c;
    writer::ResourceDesc r;
    r.data = writer::demo_costume_data(v);
    c = writer::wrapped_resource(r, 2, v);
    seed("viewer", {0, (uint8_t)(v - 1), 0, 0, 0}, c);
    // Versions 8 and 9: every place the offsets may count from, and the
    // later kind, "AKOS" blocks.
    for (int base = writer::CostumeDesc::BIG_CO; v >= 8 && base <= writer::CostumeDesc::BIG_AFTER_HEADER; base++) {
      writer::CostumeDesc d = writer::demo_costume(v);
      d.big_base = base;
      r.data = writer::encode_costume(d, v);
      seed("viewer", {0, (uint8_t)(v - 1), 0, 0, 0}, writer::wrapped_resource(r, 2, v));
    }
    if (v >= 8) seed("viewer", {0, (uint8_t)(v - 1), 0, 0, 0}, writer::demo_akos_data());
    if (v >= 4) {
      writer::FontDesc f;
      f.data = writer::demo_font_data(v);
      seed("viewer", {1, (uint8_t)(v - 1), 0, 0, 0}, writer::wrapped_font(f, v));
    }
    if (v <= 7) {
      writer::ResourceDesc t;
      t.data = writer::towns_sample(v, "TOWNS", writer::demo_tone(100, 10));
      seed("viewer", {4, (uint8_t)(v - 1), 0, 0, 0}, writer::wrapped_resource(t, 6, v));
      t.data = writer::towns_cd_track(v, 3);
      seed("viewer", {4, (uint8_t)(v - 1), 0, 0, 0}, writer::wrapped_resource(t, 6, v));
    }
  }
  seed("viewer", {2, 0, 0, 0, 0}, fx::text("script text\x01\x7f\x80\xff words"));
  for (unsigned which = 0; which < 3; which++) {
    writer::ResourceDesc s;
    s.data = writer::demo_sound(which);
    seed("viewer", {3, 7, 0, 0, 0}, writer::wrapped_resource(s, 6, 8));
    seed("viewer", {3, 8, 0, 0, 0}, writer::wrapped_resource(s, 6, 9));
  }
  writer::VocDesc voc;
  voc.samples = writer::demo_tone(80, 8);
  // Sampled sounds held as "SOU " > "SBL " > "AUhd", "AUdt".
  for (int v : {8, 9}) {
    writer::ResourceDesc s;
    s.data = writer::sbl_sound({voc, voc}, true, true);
    seed("viewer", {3, (uint8_t)(v - 1), 0, 0, 0}, writer::wrapped_resource(s, 6, v));
  }
  seed("viewer", {5, 7, 0, 0, 0}, writer::voc_block(voc));
  Bytes monster = writer::monster_sou({writer::voc_file(voc), writer::voc_file(voc)});
  seed("viewer", {6, 7, 8, 0, 0}, monster);
  for (const char* name : {"red key", "cl\x82 rouge", "\x81\x40 \x88\x9f kanji", "\xe0\xe1\xe2"})
    seed("viewer", {7, 0, 0, 0, 0}, fx::text(name));
  printf("%u seeds in %s\n", counter, root.c_str());
  return 0;
}
