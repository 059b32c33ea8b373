#include "writer/enc_akos.h"

#include <algorithm>

namespace writer {

namespace {

bool left_out(const AkosDesc& d, const char* tag) {
  return std::find(d.without.begin(), d.without.end(), tag) != d.without.end();
}

}  // namespace

Bytes encode_akos(const AkosDesc& d) {
  std::vector<int> table = d.table;
  if (table.empty())
    for (size_t k = 0; k < d.pictures.size(); k++) table.push_back((int)k);
  // The run-length code of the classic costumes, its colour field as wide
  // as the palette needs.
  const uint8_t format = d.colours > 16 ? 0x59 : 0x58;

  // Codes ("AKCD") and headers ("AKCI") of each picture the table names, in
  // the order it first names them.
  Bytes akcd, akci;
  std::vector<long> cd_at(d.pictures.size(), -1), ci_at(d.pictures.size(), -1);
  for (int k : table) {
    if (k < 0 || (size_t)k >= d.pictures.size() || cd_at[k] >= 0) continue;
    const Picture& p = d.pictures[k];
    cd_at[k] = (long)akcd.size();
    ci_at[k] = (long)akci.size();
    append(akcd, encode_costume_codes(p, format, d.long_runs));
    const AkosPlace place = (size_t)k < d.places.size() ? d.places[k] : AkosPlace{};
    put16(akci, p.width);
    put16(akci, p.height);
    for (int16_t v : {place.rel_x, place.rel_y, place.move_x, place.move_y}) put16(akci, (uint16_t)v);
  }
  // "AKOF": an entry per table position; one that names no picture points
  // past "AKCI".
  Bytes akof;
  for (size_t i = 0; i < table.size(); i++) {
    const int k = table[i];
    auto stray = d.strays.find((unsigned)i);
    if (stray != d.strays.end()) {
      put32(akof, stray->second);
      put16(akof, stray->second & 0xFFFF);
    } else if (k >= 0 && (size_t)k < d.pictures.size()) {
      put32(akof, (uint32_t)cd_at[k]);
      put16(akof, (unsigned)ci_at[k]);
    } else {
      put32(akof, 0);
      put16(akof, (unsigned)akci.size());
    }
  }

  // Animation records: the command runs in "AKSQ", the records after their
  // offset table in "AKCH", offsets counted from the start of its body.
  std::vector<CostumeRecord> anims = d.anims;
  if (anims.empty())
    for (size_t r = 0; r < d.records.size(); r++) {
      CostumeRecord rec;
      rec.number = (unsigned)r;
      CostumeRun run;
      run.commands = d.records[r];
      run.stopped = run.commands.empty();
      rec.runs = {run};
      anims.push_back(rec);
    }
  size_t records = d.record_count;
  if (!records) {
    for (const CostumeRecord& r : anims) records = std::max(records, (size_t)r.number + 1);
    records = (records + 3) / 4 * 4;
  }
  Bytes aksq, akch(2 * records, 0), bodies;
  for (const CostumeRecord& r : anims) {
    if (r.number < records) set16(akch, 2 * r.number, (unsigned)(2 * records + bodies.size()));
    unsigned mask = 0;
    for (const CostumeRun& run : r.runs) mask |= 0x8000u >> (run.slot & 15);
    put16(bodies, r.mask >= 0 ? (unsigned)r.mask : mask);
    for (const CostumeRun& run : r.runs) {
      put8(bodies, run.loop ? 2 : 3);
      put16(bodies, run.start >= 0 ? (unsigned)run.start : (unsigned)aksq.size());
      put16(bodies, run.stopped ? 0xFFFF : (unsigned)run.commands.size() - 1);
      if (!run.stopped) append(aksq, run.commands);
    }
  }
  append(akch, bodies);

  Bytes akhd;
  put16(akhd, 1);
  put8(akhd, d.flags);
  put8(akhd, 0x80);
  put16(akhd, (unsigned)records);
  put16(akhd, (unsigned)table.size());
  put16(akhd, d.codec);
  Bytes akpl(d.palette, d.palette + std::min(d.colours, 32u));
  akpl.resize(d.colours, 0);

  Bytes body;
  const std::pair<const char*, const Bytes*> parts[] = {{"AKHD", &akhd}, {"AKPL", &akpl}, {"AKSQ", &aksq},
                                                        {"AKCH", &akch}, {"AKOF", &akof}, {"AKCI", &akci},
                                                        {"AKCD", &akcd}};
  for (const auto& p : parts)
    if (!left_out(d, p.first)) append(body, big_block(p.first, *p.second));
  return big_block("AKOS", body);
}

AkosDesc akos_from(const CostumeDesc& c) {
  AkosDesc d;
  d.colours = (c.format & 1) ? 32 : 16;
  std::copy(c.palette, c.palette + 32, d.palette);
  d.pictures = c.pictures;
  d.long_runs = c.long_runs;
  return d;
}

AkosDesc demo_akos() {
  AkosDesc d = akos_from(demo_costume(8));
  // Standing on the foot point, the figure's middle above it.
  for (const Picture& p : d.pictures)
    d.places.push_back({(int16_t)(-(int)p.width / 2), (int16_t)(-(int)p.height), 0, 0});
  // A walk for each of the four directions.
  for (int dir = 0; dir < 4; dir++) d.records.push_back({0, 1, 2, 1});
  return d;
}

Bytes demo_akos_data() { return encode_akos(demo_akos()); }

}  // namespace writer
