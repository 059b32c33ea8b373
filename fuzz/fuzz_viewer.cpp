// The resource decoders of the viewers and players on a raw resource: the
// costume walk with every picture and every animation record played and
// drawn, the font sheet, the text view, the sound
// resource walk (MIDI pieces and "WVdt" samples, and the files made from
// them), towns samples, VOC sound blocks and MONSTER.SOU digital sounds.
//
// Input: byte 0 the decoder (% 7), byte 1 the file version (1 + low 4 bits %
// 9; bit 7 scrambles the file with the version's key), byte 2 where the
// resource starts in the file, bytes 3-4 a length (0: up to the end of the
// file), the rest the file, unscrambled.
#include <allegro.h>

#include <cstring>

#include "fuzz_support.h"
#include "viewers/costume.h"
#include "viewers/costume_anim.h"
#include "viewers/dat.h"
#include "viewers/font.h"
#include "viewers/language.h"
#include "viewers/sound.h"
#include "viewers/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fz::init_once();
  if (size < 5) return 0;
  static bool dat = (load_datafile_once(), true);
  (void)dat;
  const unsigned decoder = data[0] % 8;
  const int v = 1 + (data[1] & 15) % 9;
  const uint8_t key = (data[1] & 0x80) ? (v <= 4 ? CLASSIC_KEY : v == 6 ? 0 : DISK_KEY) : 0;
  const long start = data[2];
  fz::Bytes content(data + 5, data + size);
  uint32_t length = data[3] | data[4] << 8;
  if (length == 0) length = content.size() > (size_t)start ? (uint32_t)(content.size() - start) : 0;

  if (decoder == 7) {
    // An object name in every language, into buffers of every small size.
    std::string name((const char*)data + 5, size - 5);
    for (int code : {(int)CODE_COMMON, (int)CODE_FRENCH, (int)CODE_GERMAN,
                     (int)CODE_SPANISH_ITALIAN, (int)CODE_JAPANESE, (int)CODE_HEBREW, 5, 6, -1}) {
      const uint16_t* u = lang_to_uni(name.c_str(), code);
      char out[LANG_RESULT * 4];
      for (size_t n = 0; n <= sizeof out; n += 1 + n / 4) uni_to_utf8(u, out, n);
    }
    view.lang = data[1] % 8;
    LangToUni(name.c_str());
    view.lang = 0;
    return 0;
  }

  static const std::string dir = fz::subdir("viewer");
  const std::string path = dir + (decoder == 6 ? "MONSTER.SOU" : "RES.BIN");
  writer::xor_bytes(content, key);
  fz::write_file(path, content.data(), content.size());
  version = (int8_t)v;
  lucas_crypt = key;
  snprintf(game_dir, sizeof game_dir, "%s", dir.c_str());

  if (decoder == 6) {
    Sample s;
    decode_digi((uint32_t)(start | data[3] << 8), &s);
    unlink(path.c_str());
    lucas_crypt = 0;
    return 0;
  }

  FILE* f = fopen(path.c_str(), "rb");
  if (!f) abort();
  fin = f;
  fseek(f, start, SEEK_SET);
  static BITMAP* bmp8 = create_bitmap_ex(8, OBJPICT_W, OBJPICT_H);
  switch (decoder) {
    case 0: {
      CostumeLayout cl;
      costume_layout(f, length, &cl);
      // Each picture may run to the end of the costume: a damaged table of
      // thousands of entries costs its entries times the costume, so a
      // sample of the first ones is decoded.
      for (unsigned j = 0; j < cl.entries && j < 64; j++) {
        int w, h;
        BITMAP* b = (j & 1) ? objpict : bmp8;
        set_clip_rect(b, 0, 0, b->w - 1, b->h - 1);
        uint32_t p1 = costume_entry(f, cl, j);
        if (p1 && costume_size(f, cl, p1, &w, &h)) {
          set_clip_rect(b, 0, 0, w - 1, h - 1);
          if (w > 0 && h > 0) costume_decode(f, cl, p1, b);
        }
        costume_frame(f, cl, j, nullptr, &w, &h);
      }
      set_clip_rect(objpict, 0, 0, objpict->w - 1, objpict->h - 1);
      // The animations: every record played, each frame drawn into the
      // record's canvas, and into the picture view clipped.
      CostumeBytes bytes;
      costume_bytes(f, cl, &bytes);
      CostumeSelection sel;
      costume_selection(bytes, cl, &sel);
      CostumeAnims anims;
      if (costume_anims(bytes, cl, sel, &anims))
        for (size_t r = 0; r < anims.records.size(); r++) {
          AnimFrames frames;
          anim_frames(anims, r, &frames);
          BITMAP* canvas = frames.drawable && frames.canvas.w * (int64_t)frames.canvas.h <= (1 << 20)
                               ? create_bitmap_ex(8, frames.canvas.w, frames.canvas.h)
                               : nullptr;
          for (int k = 0; k < frames.count; k++) {
            if (canvas) anim_draw(anims, frames, k, canvas, -frames.canvas.x, -frames.canvas.y);
            anim_draw(anims, frames, k, bmp8, 160, 150);
          }
          if (canvas) destroy_bitmap(canvas);
        }
      break;
    }
    case 1: {
      FontSheet s = font_sheet(f, length, nullptr);
      fseek(f, start, SEEK_SET);
      BITMAP* sheet = create_bitmap_ex(8, FONT_SHEET_W, s.height > 0 && s.height < 4096 ? s.height : 1);
      font_sheet(f, length, sheet);
      destroy_bitmap(sheet);
      fseek(f, start, SEEK_SET);
      font_sheet(f, length, background);
      break;
    }
    case 2: resource_text(f, length, view.scr_text, sizeof view.scr_text); break;
    case 3: {
      SoundContents sc;
      decode_sound(f, length, &sc);
      for (const auto& m : sc.midi) {
        std::vector<uint8_t> file = midi_file(m);
        MIDI* mid = make_allegro_midi(m);
        if (mid) free_allegro_midi(mid);
      }
      if (sc.wave == SOUND_OK) wav_file(sc.sample);
      break;
    }
    case 4: {
      TownsSound t;
      decode_towns(f, length, &t);
      if (!t.cd) wav_file(t.sample);
      break;
    }
    default: {
      Sample s;
      read_voc_block(f, length, &s);
      if (!s.data.empty()) {
        SAMPLE* a = make_allegro_sample(s);
        if (a) destroy_sample(a);
      }
      break;
    }
  }
  fclose(f);
  fin = nullptr;
  lucas_crypt = 0;
  return 0;
}
