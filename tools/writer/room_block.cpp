// Room blocks: the header of a room with its size, no picture yet.
#include "writer/writer.h"

namespace writer {

Bytes room_block(const RoomDesc& r, int version) {
  if (!r.raw.empty()) return r.raw;
  if (version <= 4) {
    Bytes b(28, 0);
    set16(b, 0, (unsigned)b.size());
    return b;
  }
  if (version <= 7) {
    Bytes hd;
    put16(hd, r.width);
    put16(hd, r.height);
    put16(hd, 0);
    return small_block("RO", small_block("HD", hd));
  }
  Bytes hd;
  put16(hd, r.width);
  put16(hd, r.height);
  put16(hd, 0);
  return big_block("ROOM", big_block("RMHD", hd));
}

}  // namespace writer
