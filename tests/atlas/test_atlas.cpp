// korvane-cli atlas in a real browser: the atlas of the sample game and of
// a writer game of each file version, opened from file:// in headless
// Chromium. Every page loads without a console error or a failed request,
// every image and sample loads; the room table sorts and filters; a room
// page shows its picture pixel for pixel as the export writes it, at 1x and
// 2x, its walking boxes where --boxes draws them, its objects' names on
// hover, in every game language, as text whatever they hold. Without a
// browser the tests skip (and fail when CI is set).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "atlas/atlas_games.h"
#include "atlas/browser.h"
#include "gamedata/game.h"
#include "rooms/png_file.h"
#include "scripts/script.h"
#include "scripts/script_games.h"
#include "support/cli_run.h"
#include "support/recorder.h"
#include "support/temp_dir.h"
#include "viewers/font.h"
#include "writer/assembler.h"

namespace {

using kvtest::Browser;
using kvtest::json;
using kvtest::RunResult;
using kvtest::TempDir;
namespace fs = std::filesystem;

std::string three(unsigned n) {
  char b[16];
  snprintf(b, sizeof b, "%.3u", n);
  return b;
}

std::string quoted(const std::string& s) { return json(s).dump(); }

// A game on disk with its atlas made.
struct Site {
  TempDir game, out;
  std::string dir;  // the atlas, ending with '/'
  RunResult made;
  writer::GameDesc desc;
  bool sample = false;
};

// Writes game `which` (0: the sample game, else the file version of a
// writer game) and its atlas.
// What the atlas said on stderr but the notes of rooms whose objects
// include some without a picture of their own, which are no failures.
std::string without_picture_notes(const std::string& err) {
  std::string kept;
  size_t at = 0;
  while (at < err.size()) {
    size_t nl = err.find('\n', at);
    if (nl == std::string::npos) nl = err.size() - 1;
    const std::string line = err.substr(at, nl + 1 - at);
    at = nl + 1;
    if (line.find(" no picture of its own\n") == std::string::npos &&
        line.find(" no picture of their own\n") == std::string::npos)
      kept += line;
  }
  return kept;
}

// The games of AtlasGame: 0 the sample game, 1 to 9 the file versions, 10
// the generation-7 form of version 8.
kvtest::Form atlas_form(int which) { return which == 10 ? kvtest::Form(8, 7) : kvtest::Form(which); }

void make_site(Site& s, int which) {
  s.sample = which == 0;
  s.desc = s.sample ? writer::sample_game() : atlas_test::version_game(atlas_form(which));
  std::string err;
  ASSERT_TRUE(writer::write_game(s.desc, s.game.path, &err)) << err;
  s.dir = s.out + "atlas/";
  s.made = kvtest::cli({"atlas", s.game.path, s.dir});
}

// The colour of pixel (x, y) of a PNG of any form the export or the
// browser writes, as 0xRRGGBB.
unsigned rgb(const Png& p, int x, int y) {
  if (p.type == 3) {  // palette
    const png_color& c = p.pal[p.sample(x, y)];
    return (unsigned)c.red << 16 | (unsigned)c.green << 8 | c.blue;
  }
  if (p.channels < 3) {
    unsigned g = (unsigned)p.sample(x, y);
    return g << 16 | g << 8 | g;
  }
  return (unsigned)p.sample(x, y, 0) << 16 | (unsigned)p.sample(x, y, 1) << 8 | (unsigned)p.sample(x, y, 2);
}

// The colour as a 16-bit picture of 5-6-5 pixels holds it, widened back
// to 8 bits a component as Allegro widens it.
unsigned rgb565(unsigned c) {
  auto widen = [](unsigned v, int bits) { v >>= 8 - bits; return bits == 5 ? (v << 3) | (v >> 2) : (v << 2) | (v >> 4); };
  return widen(c >> 16 & 0xFF, 5) << 16 | widen(c >> 8 & 0xFF, 6) << 8 | widen(c & 0xFF, 5);
}

unsigned parse_colour(const std::string& hex) { return (unsigned)std::stoul(hex.substr(1), nullptr, 16); }

std::set<std::string> html_pages(const std::string& dir) {
  std::set<std::string> s;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".html") s.insert(e.path().filename());
  return s;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> l;
  size_t start = 0, end;
  while ((end = text.find('\n', start)) != std::string::npos) {
    l.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return l;
}

std::string numbered_hex(size_t n) {
  char b[32];
  snprintf(b, sizeof b, "%08zx", n);
  return b;
}

// The page the atlas gives the script of `id` (as `korvane-cli scripts`
// names it): "12" script012.html, "room5:local200" room005_local200.html,
// "room5:object17:verb3#2" room005_object017_verb003_2.html.
std::string script_page(const std::string& id) {
  const size_t hash = id.find('#');
  const std::string base = id.substr(0, hash);
  const std::string again = hash == std::string::npos ? "" : "_" + id.substr(hash + 1);
  if (isdigit((unsigned char)base[0])) return "script" + three((unsigned)std::stoul(base)) + ".html";
  std::string page;
  size_t at = 0;
  while (at <= base.size()) {
    size_t colon = base.find(':', at);
    if (colon == std::string::npos) colon = base.size();
    const std::string part = base.substr(at, colon - at);
    const size_t digit = part.find_first_of("0123456789");
    page += (page.empty() ? "" : "_") +
            (digit == std::string::npos ? part : part.substr(0, digit) + three((unsigned)std::stoul(part.substr(digit))));
    at = colon + 1;
  }
  return page + again + ".html";
}

// The listing file `export --only scripts` writes for it: SCRIPT.012.txt,
// ROOM005_LOCAL200.txt.
std::string listing_file(const std::string& id) {
  std::string page = script_page(id);
  page = page.substr(0, page.size() - 5);
  if (page.rfind("script", 0) == 0) return "SCRIPT." + page.substr(6) + ".txt";
  for (char& c : page) c = (char)toupper((unsigned char)c);
  return page + ".txt";
}

// The placeholders of a placeholder form, in order ("{{" is a '{').
std::vector<std::string> placeholders_in(const std::string& form) {
  std::vector<std::string> found;
  for (size_t i = 0; i < form.size(); i++) {
    if (form[i] != '{') continue;
    if (i + 1 < form.size() && form[i + 1] == '{') {
      i++;
      continue;
    }
    const size_t close = form.find('}', i);
    found.push_back(form.substr(i, close + 1 - i));
    i = close;
  }
  return found;
}

// The frames an animated PNG announces in its acTL chunk; 0 for none.
unsigned apng_frames(const std::vector<uint8_t>& png) {
  auto be32 = [&](size_t at) {
    return (unsigned)png[at] << 24 | (unsigned)png[at + 1] << 16 | (unsigned)png[at + 2] << 8 | png[at + 3];
  };
  for (size_t at = 8; at + 12 <= png.size();) {
    const unsigned length = be32(at);
    if (std::string(png.begin() + at + 4, png.begin() + at + 8) == "acTL" && at + 16 <= png.size())
      return be32(at + 8);
    at += 12 + (size_t)length;
  }
  return 0;
}

// What each page holds of scripts, for the checks after the crawl: the ids
// of the elements a link may name, the links of a room's scripts, and on a
// script page its listing's text, texts, variables and jumps.
const char PAGE_FACTS[] = R"JS((() => {
  const ids = s => Array.from(document.querySelectorAll(s), e => e.id);
  const r = {anchors: ids('pre.listing .off[id], pre.listing .label[id], span.anchor[id], section.anim[id]'),
             scripts: Array.from(document.querySelectorAll('#room-scripts a[href$=".html"]'), a => a.getAttribute('href'))};
  const l = document.getElementById('listing');
  if (!l) return r;
  r.listing = l.textContent;
  r.texts = Array.from(l.querySelectorAll('span.text'),
                       t => ({text: t.textContent, ph: Array.from(t.querySelectorAll('.ph'), p => p.textContent)}));
  r.vars = Array.from(l.querySelectorAll('.var'), v => v.textContent + ' ' + v.className);
  r.jumps = Array.from(l.querySelectorAll('.jump'), a => {
    const h = a.getAttribute('href');
    const t = h && h[0] === '#' ? document.getElementById(h.slice(1)) : null;
    return {text: a.textContent, link: h !== null,
            lands: t !== null && t.classList.contains('label') && t.textContent === a.textContent && l.contains(t)};
  });
  return r;
})())JS";

// The browser of a test, started once it is needed. Without chromium the
// test skips, or fails when CI is set.
struct BrowserTest : ::testing::Test {
  Browser b;
  bool started = false;
  void TearDown() override { kvtest::browser_stop(b); }
  bool start() {
    if (started) return true;
    if (kvtest::find_chromium().empty()) {
      if (getenv("CI")) ADD_FAILURE() << "no chromium; tools/install-deps.sh installs it";
      return false;
    }
    started = kvtest::browser_start(b);
    EXPECT_TRUE(started) << b.failure;
    return started;
  }
  json eval(const std::string& js) {
    json v = kvtest::browser_eval(b, js);
    EXPECT_FALSE(v.is_null() && !b.failure.empty()) << b.failure << "\n" << js;
    return v;
  }
  // Opens a page of the atlas; false (after a failure) when it did not load.
  bool open(const std::string& path) {
    bool ok = kvtest::browser_open(b, "file://" + path);
    EXPECT_TRUE(ok) << b.failure;
    return ok;
  }
  // The centre of the element, scrolled into view, in viewport pixels.
  bool centre(const std::string& selector, double* x, double* y) {
    json p = eval("(() => { const e = document.querySelector(" + quoted(selector) +
                  "); if (!e) return null; e.scrollIntoView({block: 'center', inline: 'center'});"
                  " const r = e.getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]; })()");
    EXPECT_TRUE(p.is_array()) << selector;
    if (!p.is_array()) return false;
    *x = p[0].get<double>();
    *y = p[1].get<double>();
    return true;
  }
  bool click(const std::string& selector) {
    double x, y;
    return centre(selector, &x, &y) && kvtest::browser_click(b, x, y);
  }
  bool wait(const std::string& js) {
    bool ok = kvtest::browser_wait_for(b, js);
    EXPECT_TRUE(ok) << "never true: " << js;
    return ok;
  }
  // The element's area as an image: a screenshot in document pixels.
  bool shot(const std::string& selector, Png* png, int* x0 = nullptr, int* y0 = nullptr) {
    json r = eval("(() => { const e = document.querySelector(" + quoted(selector) +
                  "); const r = e.getBoundingClientRect(); const v = e.closest('.view');"
                  " const c = v ? v.getBoundingClientRect() : r;"
                  " const l = Math.max(r.left, c.left), t = Math.max(r.top, c.top);"
                  " const w = Math.min(r.right, c.right) - l, h = Math.min(r.bottom, c.bottom) - t;"
                  " return [l + scrollX, t + scrollY, w, h, l - r.left, t - r.top]; })()");
    if (!r.is_array()) return false;
    std::vector<uint8_t> bytes = kvtest::browser_screenshot(b, r[0], r[1], r[2], r[3]);
    EXPECT_FALSE(bytes.empty()) << b.failure;
    TempDir t;
    FILE* f = fopen((t + "shot.png").c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    if (x0) *x0 = (int)r[4].get<double>();
    if (y0) *y0 = (int)r[5].get<double>();
    return read_png(t + "shot.png", png);
  }
  // Every page: no problem reported, every image and sample loaded, every
  // link to a file of the atlas leads to one.
  void crawl(const std::string& dir, std::map<std::string, json>* facts = nullptr) {
    std::set<std::string> pages = html_pages(dir);
    EXPECT_TRUE(pages.count("index.html"));
    for (const std::string& page : pages) {
      SCOPED_TRACE(page);
      if (!open(dir + page)) continue;
      wait("Array.from(document.images).every(i => i.complete) &&"
           " Array.from(document.querySelectorAll('audio')).every(a => a.readyState >= 1 || a.error)");
      // What the page holds, asked at once.
      json seen = eval(
          "({broken: Array.from(document.images).filter(i => !(i.naturalWidth > 0 && i.naturalHeight > 0)).map(i => i.src)"
          ".concat(Array.from(document.querySelectorAll('audio')).filter(a => a.error || !(a.duration > 0))"
          ".map(a => a.src)),"
          " links: Array.from(document.querySelectorAll('a[href]')).map(a => a.getAttribute('href')),"
          " scripts: Array.from(document.scripts).map(s => s.getAttribute('src')),"
          " facts: " + std::string(PAGE_FACTS) + "})");
      ASSERT_TRUE(seen.is_object()) << page;
      EXPECT_EQ(seen["broken"], json::array()) << page;
      for (const json& l : seen["links"]) {
        std::string href = l.get<std::string>();
        EXPECT_EQ(href.find("//"), std::string::npos) << href;  // nothing from elsewhere
        std::string file = href.substr(0, href.find('#'));
        if (file.empty()) continue;
        struct stat st;
        EXPECT_EQ(stat((dir + file).c_str(), &st), 0) << page << " links to " << href;
      }
      // Only the atlas's own script.
      EXPECT_EQ(seen["scripts"], json::array({"atlas.js"}));
      if (facts) (*facts)[page] = seen["facts"];
      no_problems(page);
    }
  }

  void no_problems(const std::string& page) {
    std::vector<std::string> p = kvtest::page_problems(b);
    std::string all;
    for (const auto& l : p) all += l + "\n";
    EXPECT_TRUE(p.empty()) << page << ":\n" << all;
  }
};

// ---- on every game -------------------------------------------------------------

class AtlasGame : public BrowserTest, public ::testing::WithParamInterface<int> {
 protected:
  Site site;

  // A room page: the picture at 1x and 2x as the export writes it, the boxes
  // where --boxes draws them, the names on hover, in each language.
  void room_page() {
    const writer::RoomDesc& rd = site.desc.rooms[0];
    const std::string n3 = three(rd.number);
    TempDir plain, boxed;
    ASSERT_EQ(kvtest::cli({"export", site.game.path, plain.path, "--only", "rooms"}).code, 0);
    ASSERT_EQ(kvtest::cli({"export", site.game.path, boxed.path, "--only", "rooms", "--boxes"}).code, 0);
    Png want, with_boxes;
    ASSERT_TRUE(read_png(plain + "ROOM" + n3 + ".png", &want));
    ASSERT_TRUE(read_png(boxed + "ROOM" + n3 + ".png", &with_boxes));
    ASSERT_TRUE(open(site.dir + "room" + n3 + ".html"));
    ASSERT_TRUE(wait("document.getElementById('picture').complete"));

    // At 1x, the objects' outlines off: the export's pixels.
    ASSERT_TRUE(click("#show-objects"));
    ASSERT_TRUE(wait("getComputedStyle(document.querySelector('a.obj')).display === 'none'"));
    Png seen;
    ASSERT_TRUE(shot("#picture", &seen));
    ASSERT_EQ(seen.w, want.w);
    ASSERT_EQ(seen.h, want.h);
    int wrong = 0;
    for (int y = 0; y < want.h; y++)
      for (int x = 0; x < want.w; x++) wrong += rgb(seen, x, y) != rgb(want, x, y);
    EXPECT_EQ(wrong, 0) << "pixels unlike the export's at 1x";

    // At 2x each pixel is a square of four (what the view shows of it).
    ASSERT_TRUE(click("#zoom2"));
    ASSERT_TRUE(wait("document.getElementById('picture').getBoundingClientRect().width === " +
                     std::to_string(2 * want.w)));
    int x0 = 0, y0 = 0;
    ASSERT_TRUE(shot("#picture", &seen, &x0, &y0));
    EXPECT_GE(seen.w, 2 * std::min(want.w, 400));
    wrong = 0;
    for (int y = 0; y < seen.h; y++)
      for (int x = 0; x < seen.w; x++) wrong += rgb(seen, x, y) != rgb(want, (x + x0) / 2, (y + y0) / 2);
    EXPECT_EQ(wrong, 0) << "pixels unlike the export's at 2x";
    ASSERT_TRUE(click("#zoom1"));
    ASSERT_TRUE(click("#show-objects"));

    // The boxes overlay: off, on, off again.
    const std::string boxes_shown = "getComputedStyle(document.getElementById('boxes')).display !== 'none'";
    EXPECT_EQ(eval(boxes_shown), false);
    ASSERT_TRUE(click("#show-boxes"));
    ASSERT_TRUE(wait(boxes_shown));
    EXPECT_EQ(eval("document.querySelectorAll('#boxes polygon').length"), rd.boxes.size());
    EXPECT_EQ(eval("Array.from(document.querySelectorAll('#boxes text')).map(t => t.textContent).join(',')"),
              rd.boxes.size() == 2 ? "0,1" : "0,1,2");
    // For each pixel of the polygons' area: the polygons whose inside holds
    // its centre, and those its square touches (inside or on the one pixel
    // wide edge): drawing a polygon on pixels rounds its slanted edges.
    json area = eval(R"JS((() => {
      const svg = document.getElementById('boxes'), ps = Array.from(svg.querySelectorAll('polygon'));
      const W = svg.viewBox.baseVal.width, H = svg.viewBox.baseVal.height;
      let x0 = W, y0 = H, x1 = 0, y1 = 0;
      for (const p of ps) { const b = p.getBBox(); x0 = Math.min(x0, b.x); y0 = Math.min(y0, b.y);
        x1 = Math.max(x1, b.x + b.width); y1 = Math.max(y1, b.y + b.height); }
      x0 = Math.max(0, Math.floor(x0) - 2); y0 = Math.max(0, Math.floor(y0) - 2);
      x1 = Math.min(W, Math.ceil(x1) + 2); y1 = Math.min(H, Math.ceil(y1) + 2);
      const pt = svg.createSVGPoint(), cells = [];
      const on = (p, x, y) => { pt.x = x; pt.y = y; return p.isPointInFill(pt) || p.isPointInStroke(pt); };
      for (let y = y0; y < y1; y++) for (let x = x0; x < x1; x++) {
        let inside = 0, near = 0;
        ps.forEach((p, i) => {
          pt.x = x + 0.5; pt.y = y + 0.5;
          if (p.isPointInFill(pt)) inside |= 1 << i;
          if (on(p, x + 0.5, y + 0.5) || on(p, x, y) || on(p, x + 1, y) || on(p, x, y + 1) || on(p, x + 1, y + 1))
            near |= 1 << i;
        });
        cells.push(inside | near << 16);
      }
      return {x0, y0, w: x1 - x0, h: y1 - y0, cells, colours: ps.map(p => p.dataset.colour)};
    })())JS");
    ASSERT_TRUE(area.is_object());
    std::vector<unsigned> colours;
    for (const json& c : area["colours"]) colours.push_back(parse_colour(c.get<std::string>()));
    const int ax = area["x0"], ay = area["y0"], aw = area["w"], ah = area["h"];
    int outside_drawn = 0, inside_wrong = 0, inside = 0;
    for (int y = 0; y < want.h; y++)
      for (int x = 0; x < want.w; x++) {
        const bool in_area = x >= ax && x < ax + aw && y >= ay && y < ay + ah;
        const unsigned cell = in_area ? area["cells"][(size_t)((y - ay) * aw + (x - ax))].get<unsigned>() : 0;
        const unsigned centre = cell & 0xFFFF, near = cell >> 16;
        const unsigned drawn = rgb(with_boxes, x, y);
        // --boxes writes the 16-bit picture: its colours are 5-6-5 ones.
        if (near == 0) outside_drawn += drawn != rgb565(rgb(want, x, y));
        if (centre == 0) continue;
        inside++;
        bool matches = false;
        for (size_t k = 0; k < colours.size(); k++) matches |= (near >> k & 1) && colours[k] == drawn;
        inside_wrong += !matches;
      }
    EXPECT_GT(inside, 100);
    EXPECT_EQ(outside_drawn, 0) << "box pixels outside every polygon";
    EXPECT_EQ(inside_wrong, 0) << "pixels inside a polygon not in its colour";
    ASSERT_TRUE(click("#show-boxes"));
    ASSERT_TRUE(wait("!(" + boxes_shown + ")"));

    // A hover over each object shows its number and name; the name of markup
    // shows as its text, in the game language chosen.
    std::map<unsigned, std::string> names;
    for (const writer::ObjectDesc& o : rd.objects) names[o.id] = o.name;
    if (!site.sample) names[rd.objects[1].id] = "\xC3\xA9\xC3\xA1\xC3\xA9\xC3\xB3";  // "éáéó", common
    json ids = eval("Array.from(document.querySelectorAll('a.obj')).map(a => a.dataset.object)");
    unsigned hovered = 0;
    for (const json& id : ids) {
      const std::string sel = "a.obj[data-object=\"" + id.get<std::string>() + "\"]";
      double x, y;
      ASSERT_TRUE(centre(sel, &x, &y));
      // Objects may cover each other: only one on top at its centre is tried.
      if (eval("document.elementFromPoint(" + std::to_string(x) + ", " + std::to_string(y) +
               ")?.closest('a.obj') === document.querySelector(" + quoted(sel) + ")") != true)
        continue;
      ASSERT_TRUE(kvtest::browser_move(b, x, y));
      const std::string tip = "document.querySelector(" + quoted(sel + " .tip") + ")";
      ASSERT_TRUE(wait("getComputedStyle(" + tip + ").display === 'block' && " + tip +
                       ".getBoundingClientRect().width > 0"));
      std::string text = eval(tip + ".innerText");
      ASSERT_GE(text.size(), 5u);
      unsigned number = (unsigned)std::stoul(text.substr(1, 3));
      ASSERT_TRUE(names.count(number)) << text;
      EXPECT_EQ(text, "#" + three(number) + " " + names[number]);
      hovered++;
    }
    EXPECT_GE(hovered, 1u);
    kvtest::browser_move(b, 1, 1);
    // The picture of the atlas in the README: the sample game's first room
    // with its walking boxes and an object's name shown.
    if (const char* path = getenv("KV_ATLAS_SCREENSHOT"); path && site.sample) {
      ASSERT_TRUE(click("#show-boxes"));
      ASSERT_TRUE(wait(boxes_shown));
      json at = eval("(() => { scrollTo(0, 0); const r = document.querySelector('a.obj').getBoundingClientRect();"
                     " return [r.left + r.width / 2, r.top + r.height / 2]; })()");
      ASSERT_TRUE(at.is_array());
      ASSERT_TRUE(kvtest::browser_move(b, at[0], at[1]));
      ASSERT_TRUE(wait("getComputedStyle(document.querySelector('a.obj .tip')).display === 'block'"));
      std::vector<uint8_t> png = kvtest::browser_screenshot(b, 0, 0, 1000, 600);
      FILE* f = fopen(path, "wb");
      ASSERT_TRUE(f && fwrite(png.data(), 1, png.size(), f) == png.size()) << path;
      fclose(f);
      kvtest::browser_move(b, 1, 1);
    }
    if (!site.sample) {
      EXPECT_EQ(eval("document.querySelectorAll('main script, main i').length"), 0);
      const std::string lang = "Array.from(document.querySelectorAll('#obj1 figcaption .ln > span'))"
                               ".filter(s => getComputedStyle(s).display !== 'none').map(s => s.textContent).join('')";
      for (const auto& l : std::vector<std::pair<std::string, std::string>>{
               {"#lang4", "\xE3\x81\x82\xE3\x81\x84"},
               {"#lang7", "\xD7\x92\xD7\xB0\xD7\x92\xD7\xB2"},
               {"#lang0", "\xC3\xA9\xC3\xA1\xC3\xA9\xC3\xB3"}}) {
        ASSERT_TRUE(click(l.first));
        EXPECT_TRUE(wait(lang + " === " + quoted(l.second))) << l.first << ": " << eval(lang);
      }
      EXPECT_EQ(eval("document.querySelector('#obj0 figcaption').textContent.startsWith(" +
                     quoted("#" + three(rd.objects[0].id) + " " + atlas_test::MARKUP_NAME) + ")"),
                true);
    }
    no_problems("room page");
  }

  // The index: sorting by each way of the size column orders the rows, the
  // filter hides the rows without its text.
  void index_page() {
    ASSERT_TRUE(open(site.dir + "index.html"));
    const std::string keys = "Array.from(document.querySelectorAll('#rooms tbody tr')).map(r => Number(r.cells[3].dataset.key))";
    const std::string numbers = "Array.from(document.querySelectorAll('#rooms tbody tr')).map(r => Number(r.cells[1].dataset.key))";
    ASSERT_TRUE(wait("document.querySelector('#rooms th button') !== null"));
    std::vector<unsigned> before = eval(numbers);
    ASSERT_EQ(before.size(), site.desc.rooms.size());
    EXPECT_TRUE(std::is_sorted(before.begin(), before.end()));
    ASSERT_TRUE(click("#rooms thead th:nth-child(4) button"));
    ASSERT_TRUE(wait("document.querySelector('#rooms thead th:nth-child(4)').getAttribute('aria-sort') === 'ascending'"));
    std::vector<long> up = eval(keys);
    EXPECT_TRUE(std::is_sorted(up.begin(), up.end())) << json(up);
    if (!site.sample) {
      EXPECT_NE((std::vector<unsigned>)eval(numbers), before) << "sizes in number order";
    }
    ASSERT_TRUE(click("#rooms thead th:nth-child(4) button"));
    ASSERT_TRUE(wait("document.querySelector('#rooms thead th:nth-child(4)').getAttribute('aria-sort') === 'descending'"));
    std::vector<long> down = eval(keys);
    EXPECT_TRUE(std::is_sorted(down.rbegin(), down.rend())) << json(down);
    std::vector<unsigned> sizes;
    for (const auto& r : site.desc.rooms) sizes.push_back(r.width * r.height);
    std::sort(sizes.begin(), sizes.end());
    EXPECT_EQ(json(up), json(sizes));

    // The filter: the second room's number shows that row alone, then all.
    const std::string shown = "Array.from(document.querySelectorAll('#rooms tbody tr')).filter(r => !r.hidden)"
                              ".map(r => Number(r.cells[1].dataset.key))";
    const unsigned second = site.desc.rooms[1].number;
    ASSERT_TRUE(click("#room-filter"));
    ASSERT_TRUE(kvtest::browser_type(b, three(second)));
    EXPECT_TRUE(wait(shown + ".join() === '" + std::to_string(second) + "'")) << eval(shown);
    if (!site.sample) {
      // A name of markup is text in the table; the filter finds it.
      EXPECT_EQ(eval("document.querySelectorAll('#rooms i').length"), 0);
      eval("(() => { const f = document.getElementById('room-filter'); f.value = ''; f.dispatchEvent(new Event('input')); })()");
      ASSERT_TRUE(click("#room-filter"));
      ASSERT_TRUE(kvtest::browser_type(b, site.desc.version >= 5 ? "<i>" : "003"));
      EXPECT_TRUE(wait(shown + ".join() === '3'")) << eval(shown);
    }
    eval("(() => { const f = document.getElementById('room-filter'); f.value = ''; f.dispatchEvent(new Event('input')); })()");
    EXPECT_TRUE(wait(shown + ".length === " + std::to_string(site.desc.rooms.size())));
    no_problems("index");
  }

  // A font page shows each glyph as the sheet holds it, with its code; a text
  // page the export's text and the entry's bytes.
  void font_and_text_pages() {
    if (!site.desc.fonts.empty()) {
      // Where the glyphs lie, as the font viewer lays them out.
      std::vector<FontGlyph> glyphs;
      int line = 0;
      std::string font_page;
      {
        Recorder rec;
        ASSERT_EQ(load_game(site.game.path.c_str()), 1);
        for (unsigned i = 0; i < resource_count; i++) {
          if (resource_list[i].kind != KIND_FONT) continue;
          font_page = "font" + three(entry_number(resource_list[i]));
          uint32_t length = load_resource((int)i);
          ASSERT_NE(fin, nullptr);
          line = font_sheet(fin, length, nullptr, &glyphs).line_height;
          fclose(fin);
          fin = nullptr;
          lucas_crypt = old_crypt;
          break;
        }
      }
      ASSERT_GE(glyphs.size(), 3u);
      Png sheet;
      ASSERT_TRUE(read_png(site.dir + "files/" + font_page + "/FONT" + font_page.substr(4) + ".png", &sheet));
      ASSERT_TRUE(open(site.dir + font_page + ".html"));
      json captions = eval("Array.from(document.querySelectorAll('.glyphs figcaption')).map(c => c.textContent)");
      ASSERT_EQ(captions.size(), glyphs.size());
      Png seen;
      int ox = 0, oy = 0;
      ASSERT_TRUE(shot(".glyphs", &seen, &ox, &oy));
      json at = eval("(() => { const g = document.querySelector('.glyphs').getBoundingClientRect();"
                     " return Array.from(document.querySelectorAll('.glyphs .glyph')).map(d => {"
                     " const r = d.getBoundingClientRect(); return [r.left - g.left, r.top - g.top]; }); })()");
      const int z = 3;
      for (size_t k = 0; k < glyphs.size(); k++) {
        const FontGlyph& g = glyphs[k];
        EXPECT_EQ(captions[k].get<std::string>().rfind(std::to_string(g.code) + " ", 0), 0u) << captions[k];
        const int gx = (int)at[k][0].get<double>(), gy = (int)at[k][1].get<double>();
        int wrong = 0;
        for (int y = 0; y < z * line; y++)
          for (int x = 0; x < z * g.width; x++) {
            const int sx = g.x + x / z, sy = g.y + y / z;
            const bool clear = sy >= sheet.h || (sheet.sample(sx, sy) < (int)sheet.alpha.size() &&
                                                 sheet.alpha[sheet.sample(sx, sy)] == 0);
            wrong += rgb(seen, gx + x, gy + y) != (clear ? 0xEEEEEEu : rgb(sheet, sx, sy));
          }
        EXPECT_EQ(wrong, 0) << "glyph " << g.code;
      }
      no_problems(font_page);
    }
    // The first script: its text as the export writes it, its raw bytes.
    TempDir exp;
    ASSERT_EQ(kvtest::cli({"export", site.game.path, exp.path, "--only", "scripts", "--raw"}).code, 0);
    const unsigned n = site.desc.scripts[0].number;
    ASSERT_TRUE(open(site.dir + "script" + three(n) + ".html"));
    // Its listing (or, where the generation is not known, the text view's
    // text), as the export writes it.
    EXPECT_EQ(eval("(document.getElementById('listing') || document.getElementById('text')).textContent"),
              kvtest::slurp(exp + "SCRIPT." + three(n) + ".txt"));
    // The hex dump read back: offset, up to 16 bytes, their characters.
    std::string hex = eval("document.getElementById('hex').textContent");
    std::vector<uint8_t> dumped;
    size_t at = 0;
    for (const std::string& line : lines_of(hex)) {
      EXPECT_EQ(line.substr(0, 8), numbered_hex(at)) << line;
      std::string bytes = line.substr(8, line.find("  |") - 8);
      for (size_t k = 0; k + 1 < bytes.size(); k++)
        if (bytes[k] != ' ' && bytes[k + 1] != ' ') dumped.push_back((uint8_t)std::stoul(bytes.substr(k++, 2), nullptr, 16));
      at += 16;
    }
    EXPECT_EQ(dumped, kvtest::read_file(exp + "SCRIPT." + three(n)));

    // The sounds page plays every sample the export writes, and offers
    // every MIDI piece.
    TempDir sounds;
    ASSERT_EQ(kvtest::cli({"export", site.game.path, sounds.path, "--only", "sounds,digis"}).code, 0);
    std::set<std::string> written;
    for (const auto& e : fs::directory_iterator(sounds.path)) {
      const std::string f = e.path().filename();
      if (f.size() > 4 && (f.substr(f.size() - 4) == ".wav" || f.substr(f.size() - 4) == ".mid")) written.insert(f);
    }
    EXPECT_GE(written.size(), 2u);
    ASSERT_TRUE(open(site.dir + "sounds.html"));
    std::vector<std::string> offered =
        eval("Array.from(document.querySelectorAll('audio[src], a[href$=\".mid\"]'))"
             ".map(e => (e.getAttribute('src') || e.getAttribute('href')).split('/').pop())");
    EXPECT_EQ(std::set<std::string>(offered.begin(), offered.end()), written);
    no_problems("script page");
  }

  // What `korvane-cli scripts --json` and `text --format json` say of the game.
  json cli_json(const std::vector<std::string>& args) {
    RunResult r = kvtest::cli(args);
    EXPECT_EQ(r.code, 0) << r.err;
    return json::parse(r.out, nullptr, false);
  }

  // Every script's page, as the crawl saw it: the export's listing, each
  // text of the script in a highlighted element with its placeholders set
  // apart, variables classed by kind, every jump a link that lands on its
  // label; every room page links each of its scripts.
  void script_pages(const std::map<std::string, json>& facts, const json& scripts, const json& texts) {
    TempDir exp;
    ASSERT_EQ(kvtest::cli({"export", site.game.path, exp.path, "--only", "scripts"}).code, 0);
    std::map<std::string, std::vector<std::string>> texts_of;  // script id -> its texts
    for (const json& t : texts)
      if (t["script"].is_string()) texts_of[t["script"]].push_back(t["text"]);
    std::map<std::string, std::set<std::string>> room_links;  // room page -> its scripts' pages
    std::set<std::string> kinds_seen;
    unsigned listed = 0, jumps = 0;
    for (const json& sc : scripts) {
      const std::string id = sc["id"], page = script_page(id);
      SCOPED_TRACE(id);
      ASSERT_TRUE(facts.count(page)) << page;
      const json& f = facts.at(page);
      if (sc["kind"] != "global") room_links["room" + three(sc["room"]) + ".html"].insert(page);
      if (sc["instructions"].is_null()) continue;
      listed++;
      EXPECT_EQ(f["listing"], kvtest::slurp(exp + listing_file(id)));
      std::vector<std::string> want, shown;
      std::vector<std::vector<std::string>> want_ph, shown_ph;
      for (const std::string& t : texts_of[id]) {
        want.push_back(quoted_text(t));
        want_ph.push_back(placeholders_in(t));
      }
      for (const json& t : f["texts"]) {
        shown.push_back(t["text"]);
        shown_ph.push_back(t["ph"]);
      }
      EXPECT_EQ(shown, want);
      EXPECT_EQ(shown_ph, want_ph);
      for (const json& v : f["vars"]) {
        const std::string seen = v;
        const char kind = seen[0];
        const std::string cls = kind == 'g' ? "var-global" : kind == 'l' ? "var-local" : "var-bit";
        EXPECT_NE(seen.find(" " + cls), std::string::npos) << seen;
        kinds_seen.insert(cls);
      }
      for (const json& j : f["jumps"]) {
        EXPECT_TRUE(j["link"].get<bool>() && j["lands"].get<bool>()) << j.dump();
        jumps++;
      }
    }
    if (generation_known()) {
      EXPECT_GE(listed, 10u);
      EXPECT_GE(jumps, 3u);
      // The writer's scripts use global and local variables.
      EXPECT_GE(kinds_seen.size(), 2u);
    }
    for (const auto& r : room_links) {
      SCOPED_TRACE(r.first);
      const json& links = facts.at(r.first)["scripts"];
      EXPECT_EQ(std::set<std::string>(links.begin(), links.end()), r.second);
    }
    EXPECT_EQ(room_links.empty(), !generation_known());
  }

  bool generation_known() const { return site.desc.version >= 3; }

  // scripts.html: a row per script linking its page, sorted by a column
  // and filtered.
  void scripts_list(const json& scripts) {
    ASSERT_TRUE(open(site.dir + "scripts.html"));
    ASSERT_TRUE(wait("document.querySelector('#scripts th button') !== null"));
    json rows = eval("Array.from(document.querySelectorAll('#scripts tbody tr'), r => [r.cells[0].textContent,"
                     " r.cells[0].querySelector('a').getAttribute('href'), r.cells[1].textContent, r.cells[7].textContent])");
    ASSERT_EQ(rows.size(), scripts.size());
    for (size_t k = 0; k < rows.size(); k++) {
      const json& sc = scripts[k];
      EXPECT_EQ(rows[k][0], sc["id"]);
      EXPECT_EQ(rows[k][1], script_page(sc["id"]));
      EXPECT_EQ(rows[k][2], sc["kind"]);
      EXPECT_EQ(rows[k][3], sc["instructions"].is_null() ? "" : std::to_string(sc["instructions"].get<int>()));
    }
    // By length, shortest first.
    ASSERT_TRUE(click("#scripts thead th:nth-child(7) button"));
    ASSERT_TRUE(wait("document.querySelector('#scripts thead th:nth-child(7)').getAttribute('aria-sort') === 'ascending'"));
    std::vector<long> bytes = eval("Array.from(document.querySelectorAll('#scripts tbody tr'), r => Number(r.cells[6].textContent))");
    EXPECT_TRUE(std::is_sorted(bytes.begin(), bytes.end())) << json(bytes);
    if (!generation_known()) return;
    const std::string exit_id = "room" + std::to_string(site.desc.rooms[0].number) + ":exit";
    const std::string shown = "Array.from(document.querySelectorAll('#scripts tbody tr')).filter(r => !r.hidden)"
                              ".map(r => r.cells[0].textContent).join()";
    ASSERT_TRUE(click("#script-filter"));
    ASSERT_TRUE(kvtest::browser_type(b, exit_id));
    EXPECT_TRUE(wait(shown + " === " + quoted(exit_id))) << eval(shown);
    no_problems("scripts.html");
  }

  // text.html: every text of the game in its order with its place (a link
  // to the instruction, or to the object on its room's page), its kind and
  // its text; the filter hides rows and shows them again, by text and by
  // kind.
  void text_page(const std::map<std::string, json>& facts, const json& texts) {
    ASSERT_TRUE(open(site.dir + "text.html"));
    json rows = eval("Array.from(document.querySelectorAll('#texts tbody tr'), r => [r.cells[1].textContent,"
                     " r.cells[2].textContent, r.cells[3].textContent, r.cells[1].querySelector('a')?.getAttribute('href') ?? '',"
                     " Array.from(r.cells[3].querySelectorAll('span.text .ph'), p => p.textContent)])");
    ASSERT_EQ(rows.size(), texts.size());
    std::map<std::string, unsigned> kinds;
    for (size_t k = 0; k < rows.size(); k++) {
      const json& t = texts[k];
      SCOPED_TRACE(t["place"].get<std::string>());
      kinds[t["kind"]]++;
      EXPECT_EQ(rows[k][0], t["place"]);
      EXPECT_EQ(rows[k][1], t["kind"]);
      EXPECT_EQ(rows[k][2], t["text"]);
      EXPECT_EQ(rows[k][4], json(placeholders_in(t["text"])));
      // The link lands on the instruction, or on the object.
      std::string want;
      if (t["script"].is_string()) {
        char at[16];
        snprintf(at, sizeof at, "o%04X", t["offset"].get<unsigned>());
        want = script_page(t["script"]) + "#" + at;
      } else {
        want = "room" + three(t["room"]) + ".html#object" + std::to_string(t["object"].get<int>());
      }
      EXPECT_EQ(rows[k][3], want);
      const std::string page = want.substr(0, want.find('#')), anchor = want.substr(want.find('#') + 1);
      ASSERT_TRUE(facts.count(page)) << page;
      const json& ids = facts.at(page)["anchors"];
      EXPECT_NE(std::find(ids.begin(), ids.end(), anchor), ids.end()) << want;
    }
    if (!generation_known()) {
      EXPECT_TRUE(texts.empty());
      return;
    }
    EXPECT_EQ(eval("document.querySelectorAll('main script, main wave').length"), 0);
    const std::string shown = "Array.from(document.querySelectorAll('#texts tbody tr')).filter(r => !r.hidden).length";
    // A word: the rows one of whose cells holds it, whatever the case.
    const std::string word = "OPENS";
    unsigned holding = 0;
    for (size_t k = 0; k < texts.size(); k++) {
      std::string all = std::to_string(k + 1) + "\n" + texts[k]["place"].get<std::string>() + "\n" +
                        texts[k]["kind"].get<std::string>() + "\n" + texts[k]["text"].get<std::string>();
      for (char& c : all) c = (char)toupper((unsigned char)c);
      holding += all.find(word) != std::string::npos;
    }
    ASSERT_GT(holding, 0u);
    ASSERT_LT(holding, texts.size());
    ASSERT_TRUE(click("#text-filter"));
    ASSERT_TRUE(kvtest::browser_type(b, word));
    EXPECT_TRUE(wait(shown + " === " + std::to_string(holding))) << eval(shown);
    EXPECT_EQ(eval("document.getElementById('text-count').textContent"),
              std::to_string(holding) + " of " + std::to_string(texts.size()));
    eval("(() => { const f = document.getElementById('text-filter'); f.value = ''; f.dispatchEvent(new Event('input')); })()");
    EXPECT_TRUE(wait(shown + " === " + std::to_string(texts.size())));
    // A kind alone.
    ASSERT_TRUE(kinds.count("object"));
    eval("(() => { const k = document.getElementById('text-kind'); k.value = 'object'; k.dispatchEvent(new Event('change')); })()");
    EXPECT_TRUE(wait(shown + " === " + std::to_string(kinds["object"]))) << eval(shown);
    EXPECT_EQ(eval("Array.from(document.querySelectorAll('#texts tbody tr')).filter(r => !r.hidden).every(r => r.cells[2].textContent === 'object')"),
              true);
    eval("(() => { const k = document.getElementById('text-kind'); k.value = ''; k.dispatchEvent(new Event('change')); })()");
    EXPECT_TRUE(wait(shown + " === " + std::to_string(texts.size())));
    no_problems("text.html");
  }

  // A costume page: every record of its JSON as an image of the record's
  // canvas that the browser decodes, an animated PNG of its frames, with its
  // limb runs in a table; the sheet and the JSON to download.
  void costume_pages() {
    if (!generation_known()) return;
    unsigned moving = 0, records = 0;
    for (const writer::ResourceDesc& c : site.desc.costumes) {
      const std::string n3 = three(c.number), folder = site.dir + "files/costume" + n3 + "/";
      SCOPED_TRACE("costume " + n3);
      json doc = json::parse(kvtest::slurp(folder + "COSTUME" + n3 + ".json"), nullptr, false);
      ASSERT_TRUE(doc.is_object());
      ASSERT_TRUE(open(site.dir + "costume" + n3 + ".html"));
      ASSERT_TRUE(wait("Array.from(document.images).every(i => i.complete)"));
      for (const json& r : doc["animations"]) {
        const std::string sel = "#anim" + std::to_string(r["record"].get<unsigned>());
        SCOPED_TRACE(sel);
        records++;
        ASSERT_TRUE(r["file"].is_string()) << r.dump();
        const std::string file = r["file"];
        json size = eval("(() => { const i = document.querySelector(" + quoted(sel + " img.anim") +
                         "); return i ? [i.getAttribute('src'), i.naturalWidth, i.naturalHeight] : null; })()");
        ASSERT_TRUE(size.is_array());
        EXPECT_EQ(size[0], "files/costume" + n3 + "/" + file);
        EXPECT_EQ(size[1], r["canvas"]["width"]);
        EXPECT_EQ(size[2], r["canvas"]["height"]);
        const unsigned frames = apng_frames(kvtest::read_file(folder + file));
        EXPECT_EQ(frames, r["frames"].size());
        moving += frames > 1;
        // The limb table: slot, state, the run's pictures ("-" a blank), loop or once.
        json want = json::array();
        for (const json& l : r["limbs"]) {
          std::string pictures;
          if (l.contains("pictures"))
            for (const json& p : l["pictures"])
              pictures += (pictures.empty() ? "" : " ") + (p.is_null() ? std::string("-") : three(p.get<unsigned>()));
          const std::string run = l["state"] != "run" ? "" : l["loop"].get<bool>() ? "loop" : "once";
          want.push_back({std::to_string(l["slot"].get<int>()), l["state"], pictures, run});
        }
        EXPECT_EQ(eval("Array.from(document.querySelectorAll(" + quoted(sel + " table.limbs tbody tr") +
                       "), r => Array.from(r.cells, c => c.textContent))"),
                  want);
        if (r["drawn_over"].is_number()) {
          EXPECT_EQ(eval("document.querySelector(" + quoted(sel + " a[href=\"#anim" + std::to_string(r["drawn_over"].get<unsigned>()) + "\"]") +
                         ") !== null"),
                    true);
        }
      }
      for (const std::string& f : {"COSTUME" + n3 + ".json", "COSTUME" + n3 + "_sheet.png"})
        EXPECT_EQ(eval("document.querySelector(" + quoted("a[download][href=\"files/costume" + n3 + "/" + f + "\"]") +
                       ") !== null"),
                  true)
            << f;
      no_problems("costume page");
    }
    EXPECT_GE(records, 4u);
    EXPECT_GE(moving, 1u);
  }
};

// Every page loads whole; the room page, the index, a font page and a text
// page each show what they must.
TEST_P(AtlasGame, InTheBrowser) {
  make_site(site, GetParam());
  ASSERT_EQ(site.made.code, 0) << site.made.err;
  EXPECT_EQ(without_picture_notes(site.made.err), "");
  if (!start()) GTEST_SKIP() << "no chromium";
  std::map<std::string, json> facts;
  crawl(site.dir, &facts);
  {
    SCOPED_TRACE("the scripts' pages, the list of scripts and the texts");
    const json scripts = cli_json({"scripts", site.game.path, "--json"});
    const json texts = cli_json({"text", site.game.path, "--format", "json"});
    ASSERT_TRUE(scripts.is_array() && texts.is_array());
    ASSERT_FALSE(scripts.empty());
    script_pages(facts, scripts, texts);
    scripts_list(scripts);
    text_page(facts, texts);
  }
  {
    SCOPED_TRACE("the costumes' animations");
    costume_pages();
  }
  {
    SCOPED_TRACE("the first room's page");
    room_page();
  }
  {
    SCOPED_TRACE("the index");
    index_page();
  }
  {
    SCOPED_TRACE("a font page and a text page");
    font_and_text_pages();
  }
}


// The files the atlas links are the export's own, byte for byte.
TEST_P(AtlasGame, FilesAreTheExportsOwn) {
  make_site(site, GetParam());
  ASSERT_EQ(site.made.code, 0) << site.made.err;
  TempDir exp, mask, anims;
  ASSERT_EQ(kvtest::cli({"export", site.game.path, exp.path, "--raw"}).code, 0);
  ASSERT_EQ(kvtest::cli({"export", site.game.path, mask.path, "--mask", "--only", "rooms"}).code, 0);
  ASSERT_EQ(kvtest::cli({"export", site.game.path, anims.path, "--only", "animations", "--sheet"}).code, 0);
  unsigned compared = 0, animations = 0;
  for (const auto& folder : fs::directory_iterator(site.dir + "files")) {
    for (const auto& f : fs::recursive_directory_iterator(folder.path())) {
      if (!f.is_regular_file()) continue;
      const std::string name = f.path().filename();
      // The sheet of the costume's pictures is the atlas's own.
      if (name.find("_pictures.") != std::string::npos) continue;
      const bool is_mask = f.path().parent_path().filename() == "mask";
      // The animations are those of --only animations --sheet: their JSON
      // names the sheet.
      const bool is_anim = fs::exists(anims + name);
      SCOPED_TRACE(f.path().string());
      EXPECT_EQ(kvtest::read_file(f.path()), kvtest::read_file((is_mask ? mask : is_anim ? anims : exp) + name));
      compared++;
      animations += is_anim;
    }
  }
  EXPECT_GT(compared, 20u);
  // Every file of the animations' export is in the atlas.
  unsigned exported = 0;
  for (const auto& f : fs::directory_iterator(anims.path)) exported += f.is_regular_file();
  EXPECT_EQ(animations, exported);
  if (site.desc.version >= 3) {
    EXPECT_GE(exported, 3u);
  }

  // Each costume's sprite sheet holds each of its pictures where its JSON
  // index says.
  unsigned frames = 0;
  for (const writer::ResourceDesc& c : site.desc.costumes) {
    const std::string stem = "COSTUME" + three(c.number);
    const std::string folder = site.dir + "files/costume" + three(c.number) + "/";
    json index = json::parse(kvtest::slurp(folder + stem + "_pictures.json"), nullptr, false);
    ASSERT_TRUE(index.is_object()) << stem;
    Png sheet;
    ASSERT_TRUE(read_png(folder + index["image"].get<std::string>(), &sheet));
    EXPECT_EQ(sheet.w, index["width"]);
    EXPECT_EQ(sheet.h, index["height"]);
    std::set<std::string> listed;
    for (const json& f : index["frames"]) {
      const std::string file = f["file"];
      listed.insert(file);
      Png pic;
      ASSERT_TRUE(read_png(folder + file, &pic)) << file;
      ASSERT_EQ(pic.w, f["width"]);
      ASSERT_EQ(pic.h, f["height"]);
      EXPECT_EQ(file, stem + "_" + three(f["entry"]) + ".png");
      const int fx = f["x"], fy = f["y"];
      int wrong = 0;
      for (int y = 0; y < pic.h; y++)
        for (int x = 0; x < pic.w; x++) wrong += rgb(pic, x, y) != rgb(sheet, fx + x, fy + y);
      EXPECT_EQ(wrong, 0) << file;
      frames++;
    }
    // Every picture the export writes, and only those.
    std::set<std::string> written;
    for (const auto& e : fs::directory_iterator(exp.path)) {
      const std::string n = e.path().filename();
      // The costume's pictures, COSTUME003_000.png, ...: not its animations.
      if (n.rfind(stem + "_", 0) == 0 && isdigit((unsigned char)n[stem.size() + 1])) written.insert(n);
    }
    EXPECT_EQ(listed, written);
  }
  EXPECT_GE(frames, 3u);
}




INSTANTIATE_TEST_SUITE_P(Games, AtlasGame, ::testing::Range(0, 11), [](const ::testing::TestParamInfo<int>& p) {
  return p.param == 0 ? std::string("sample") : p.param == 10 ? std::string("v8_gen7") : "v" + std::to_string(p.param);
});

}  // namespace

// ---- damaged games, exit status, workers ---------------------------------------

namespace {

std::map<std::string, std::vector<uint8_t>> tree(const std::string& dir) {
  std::map<std::string, std::vector<uint8_t>> t;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) t[e.path().string().substr(dir.size())] = kvtest::read_file(e.path());
  return t;
}


// A game whose third room's file is missing (with a script in it), whose
// costume the index places beyond the end of its file, and (versions 5 to
// 9) whose fourth room the index lists but no file holds.
void damage(Site& s, int v) {
  s.desc = atlas_test::version_game(v);
  // An object without a picture of its own: a note, no failure.
  writer::ObjectDesc& bare = s.desc.rooms[1].objects[0];
  bare.image_form = v <= 3 ? writer::IMAGE_SHARED : writer::IMAGE_NONE;
  bare.shares = 1;
  s.desc.rooms[2].disk = 2;
  s.desc.costumes[0].index_offset = 1000000;
  s.desc.scripts.push_back(atlas_test::resource(3, 3, atlas_test::bytes("lost with its room")));
  if (v >= 5) {
    writer::RoomDesc lost;
    lost.number = 4;
    lost.name = "lost";
    lost.write_file = false;
    s.desc.rooms.push_back(lost);
  }
  std::string err;
  ASSERT_TRUE(writer::write_game(s.desc, s.game.path, &err)) << err;
  const std::string gone = v <= 4 ? "03.LFL" : v <= 7 ? "DISK02.LEC" : v == 8 ? "ATLAS.002" : "ATLAS.SM2";
  ASSERT_EQ(unlink((s.game + gone).c_str()), 0);
  s.dir = s.out + "atlas/";
}

class AtlasDamage : public BrowserTest {};

}  // namespace

// An atlas of what can be read: the failures on stderr and on the index
// page alike, the export's exit status, pages that still load whole; the
// game's files untouched. Written over the atlas of the whole game, it
// keeps none of the files this run could not write. Worker processes give
// the same atlas and lines.
TEST_F(AtlasDamage, WhatCanBeReadWithTheFailuresListed) {
  for (int v : {3, 8}) {
    SCOPED_TRACE("version " + std::to_string(v));
    Site s;
    {
      TempDir whole;
      ASSERT_TRUE(writer::write_game(atlas_test::version_game(v), whole.path));
      ASSERT_EQ(kvtest::cli({"atlas", whole.path, s.out + "atlas/"}).code, 0);
      ASSERT_TRUE(fs::exists(s.out + "atlas/files/costume003/COSTUME003_000.png"));
    }
    damage(s, v);
    auto game_before = tree(s.game.path);
    RunResult r = kvtest::cli({"atlas", s.game.path, s.dir, "-j", "1"});
    EXPECT_FALSE(fs::exists(s.dir + "files/costume003/COSTUME003_000.png"));
    EXPECT_FALSE(fs::exists(s.dir + "files/costume003/COSTUME003_sheet.png"));
    EXPECT_EQ(r.code, 1) << r.err;
    TempDir exp;
    EXPECT_EQ(kvtest::cli({"export", s.game.path, exp.path}).code, 1);
    EXPECT_NE(r.err.find("korvane-cli: COSTUME003: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(": file not found, "), std::string::npos) << r.err;
    EXPECT_EQ(tree(s.game.path), game_before);
    // The readable rooms are there, the lost one says so.
    EXPECT_TRUE(fs::exists(s.dir + "files/room001/ROOM001.png"));
    if (v >= 5) {
      EXPECT_FALSE(fs::exists(s.dir + "files/room004/ROOM004.png"));
      EXPECT_NE(kvtest::slurp(s.dir + "room004.html").find("could not be read"), std::string::npos);
    }

    TempDir again;
    RunResult rj = kvtest::cli({"atlas", s.game.path, again + "atlas/", "-j", "4"});
    EXPECT_EQ(rj.code, 1);
    EXPECT_EQ(rj.err, r.err);
    auto one = tree(s.dir), four = tree(again + "atlas/");
    EXPECT_EQ(one.size(), four.size());
    for (const auto& f : one) EXPECT_TRUE(four.count(f.first) && four[f.first] == f.second) << f.first;

    // The room's note on its own page.
    const std::string note = "ROOM002: 1 object has no picture of its own";
    EXPECT_NE(kvtest::slurp(s.dir + "room002.html").find("<li>" + note + "</li>"), std::string::npos);

    if (!start()) continue;
    ASSERT_TRUE(open(s.dir + "index.html"));
    // The failures above the rooms, the note in the notes after them.
    std::vector<std::string> failures = eval("Array.from(document.querySelectorAll('.problems li')).map(l => l.textContent)");
    std::vector<std::string> noted = eval("Array.from(document.querySelectorAll('#notes li')).map(l => l.textContent)");
    std::vector<std::string> said_failures, said_notes;
    for (const std::string& l : lines_of(r.err)) {
      const std::string t = l.substr(std::string("korvane-cli: ").size());
      (t == note ? said_notes : said_failures).push_back(t);
    }
    EXPECT_EQ(failures, said_failures);
    EXPECT_EQ(noted, said_notes);
    EXPECT_EQ(said_notes.size(), 1u) << r.err;
    EXPECT_EQ(eval("document.querySelector('.problems').compareDocumentPosition(document.getElementById('rooms'))"
                   " === Node.DOCUMENT_POSITION_FOLLOWING && document.getElementById('rooms')"
                   ".compareDocumentPosition(document.getElementById('notes')) === Node.DOCUMENT_POSITION_FOLLOWING"),
              true);
    crawl(s.dir);
  }
}

// A game the size of an EGA one (version 4, 73 rooms, most with objects
// that have no picture of their own): the room table starts on the first
// screen of the index; the notes come after it, folded, and open with a
// click; each room's page says its own.
TEST_F(AtlasDamage, TheRoomsComeFirstAndTheNotesFolded) {
  Site s;
  s.desc.version = 4;
  std::set<unsigned> bare;  // rooms with objects without pictures
  for (unsigned n = 1; n <= 73; n++) {
    writer::RoomDesc r = writer::demo_room(4, n, 3 + n);
    if (n % 8 != 0) {
      bare.insert(n);
      for (size_t k = 0; k < r.objects.size(); k += 2) r.objects[k].image_form = writer::IMAGE_NONE;
    }
    s.desc.rooms.push_back(r);
  }
  ASSERT_TRUE(writer::write_game(s.desc, s.game.path));
  s.dir = s.out + "atlas/";
  s.made = kvtest::cli({"atlas", s.game.path, s.dir});
  ASSERT_EQ(s.made.code, 0) << s.made.err;
  // Every line said is a note about one room, and each room page says its
  // own (no page says another's).
  std::vector<std::string> said;
  std::set<unsigned> noted;
  for (const std::string& l : lines_of(s.made.err)) {
    said.push_back(l.substr(std::string("korvane-cli: ").size()));
    ASSERT_EQ(said.back().rfind("ROOM", 0), 0u) << l;
    noted.insert((unsigned)std::stoul(said.back().substr(4, 3)));
  }
  for (unsigned n : bare) EXPECT_TRUE(noted.count(n)) << n;
  for (const std::string& t : said) {
    const std::string page = kvtest::slurp(s.dir + "room" + t.substr(4, 3) + ".html");
    EXPECT_NE(page.find("<ul class=\"entry-notes\" id=\"notes\">\n<li>" + t + "</li>\n</ul>"), std::string::npos) << t;
  }
  EXPECT_EQ(kvtest::slurp(s.dir + "room008.html").find("id=\"notes\""), std::string::npos);

  if (!start()) GTEST_SKIP() << "no chromium";
  // A laptop's screen.
  kvtest::browser_stop(b);
  ASSERT_TRUE(kvtest::browser_start(b, 1280, 720)) << b.failure;
  ASSERT_TRUE(open(s.dir + "index.html"));
  EXPECT_EQ(eval("innerHeight"), 720);
  EXPECT_EQ(eval("document.querySelectorAll('.problems').length"), 0);
  // The table's heading and its first row show before any scrolling.
  EXPECT_EQ(eval("scrollY === 0 && document.querySelector('#rooms tbody tr').getBoundingClientRect().bottom <= innerHeight"),
            true)
      << eval("document.querySelector('#rooms').getBoundingClientRect().top");
  EXPECT_EQ(eval("document.getElementById('rooms').compareDocumentPosition(document.getElementById('notes'))"),
            4);  // follows
  EXPECT_EQ(eval("document.querySelector('#notes summary').textContent"), "Notes (" + std::to_string(said.size()) + ")");
  // Folded: the lines take no room until the summary is clicked.
  const std::string shown = "document.querySelector('#notes li').checkVisibility()";
  EXPECT_EQ(eval("document.getElementById('notes').open"), false);
  EXPECT_EQ(eval(shown), false);
  ASSERT_TRUE(click("#notes summary"));
  EXPECT_TRUE(wait(shown));
  EXPECT_EQ(eval("Array.from(document.querySelectorAll('#notes li')).map(l => l.textContent)"), json(said));
  // Each line's room name leads to its page.
  EXPECT_EQ(eval("Array.from(document.querySelectorAll('#notes li a')).map(a => a.getAttribute('href') + ' ' + a.textContent)"
                 ".every(t => t === 'room' + t.slice(4, 7) + '.html ROOM' + t.slice(4, 7))"),
            true);
  EXPECT_EQ(eval("document.querySelectorAll('#notes li a').length"), said.size());
  no_problems("index");
}

TEST(AtlasCommand, UnusableInputExitsWithTwoAndWritesNothing) {
  TempDir d, other;
  ASSERT_TRUE(writer::write_game(atlas_test::version_game(5), d.path));
  auto before = tree(d.path);
  const std::string link = other + "game";
  ASSERT_EQ(symlink(d.path.c_str(), link.c_str()), 0);
  const std::string bare = d.path.substr(0, d.path.size() - 1);
  struct Case {
    std::vector<std::string> args;
    const char* said;
  };
  const Case cases[] = {
      {{"atlas", other + "none", other + "out"}, "none: No such file or directory"},
      {{"atlas", other.path, other + "out"}, "Unknown file version"},
      {{"atlas", d.path, d.path}, "is the game directory"},
      {{"atlas", d.path, link}, "is the game directory"},
      {{"atlas", link, bare + "/new/.."}, "is the game directory"},
      {{"atlas", d.path, other + "out", "-j", "0"}, "no number of processes"},
      {{"atlas", d.path, other + "out", "-j", "x"}, "no number of processes"},
      {{"atlas", d.path, other + "out", "--raw"}, "unknown option"},
      {{"atlas", d.path}, "usage"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    RunResult r = kvtest::cli(c.args);
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(other + "out"));
  }
  // An output directory that cannot be made.
  FILE* f = fopen((other + "file").c_str(), "w");
  fclose(f);
  RunResult r = kvtest::cli({"atlas", d.path, other + "file/atlas"});
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("cannot create"), std::string::npos) << r.err;
  EXPECT_EQ(tree(d.path), before);
}

// Symbolic links planted in the atlas's folders, at a folder of an entry, at
// its mask folder, at a file's name, at pages' names, and at a stale folder
// the atlas empties:
// nothing outside OUTDIR is written or removed; each link where the atlas
// puts a folder or a file is replaced by it, a stale one is left alone; the
// atlas is that of an empty OUTDIR.
TEST(AtlasCommand, LinksInItsFoldersAreReplaced) {
  TempDir game, ref, top;
  ASSERT_TRUE(writer::write_game(atlas_test::version_game(8), game.path));
  RunResult plain = kvtest::cli({"atlas", game.path, ref.path});
  ASSERT_EQ(plain.code, 0) << plain.err;
  ASSERT_TRUE(fs::exists(ref + "files/room002/mask/ROOM002.png"));
  const std::string out = top + "atlas/", outside = top + "outside/";
  for (const char* d : {"a", "b", "c"}) ASSERT_TRUE(fs::create_directories(outside + d));
  for (const char* f : {"a/ROOM001.png", "b/ROOM002.png", "c/ROOM099.png", "c/notes.txt", "file"})
    ASSERT_TRUE(writer::write_file(outside + f, {'k', 'e', 'e', 'p'}));
  ASSERT_TRUE(fs::create_directories(out + "files/room002"));
  const std::pair<const char*, std::string> links[] = {
      {"files/room001", "../../outside/a"},       // an entry's folder
      {"files/room002/mask", outside + "b"},      // its mask folder
      {"files/room002/ROOM002.png", outside + "file"},
      {"files/room003", "../../outside/none"},   // a folder, to nothing
      {"files/room099", "../../outside/c"},      // an entry the game no longer has
      {"index.html", outside + "file"},          // pages and the style sheet
      {"room001.html", "../outside/a/ROOM001.png"},
      {"atlas.css", "../outside/none.css"},
  };
  for (const auto& l : links) ASSERT_EQ(symlink(l.second.c_str(), (out + l.first).c_str()), 0) << l.first;
  const auto before = kvtest::as_it_lies(outside);
  for (const char* jobs : {"1", "4"}) {
    SCOPED_TRACE(std::string("-j ") + jobs);
    RunResult r = kvtest::cli({"atlas", game.path, out, "-j", jobs});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, plain.err);
    EXPECT_EQ(kvtest::as_it_lies(outside), before) << "written outside OUTDIR";
    for (const auto& e : fs::recursive_directory_iterator(out))
      EXPECT_TRUE(!e.is_symlink() || e.path() == out + "files/room099") << e.path();
    const auto want = tree(ref.path), got = tree(out);
    EXPECT_EQ(got.size(), want.size());
    for (const auto& f : want) EXPECT_TRUE(got.count(f.first) && got.at(f.first) == f.second) << f.first;
  }
}

// A costume entry that is no costume: its page's notes say so, as stderr
// and the index's notes do; the atlas is whole (exit status 0).
TEST(AtlasCommand, AnEntryThatIsNoCostumeSaysSo) {
  TempDir d, out;
  writer::GameDesc g = atlas_test::version_game(4);
  writer::CostumeDesc c = writer::demo_costume(4);
  c.format = 0x37;
  g.costumes[0].data = writer::encode_costume(c, 4);
  ASSERT_TRUE(writer::write_game(g, d.path));
  RunResult r = kvtest::cli({"atlas", d.path, out.path});
  EXPECT_EQ(r.code, 0) << r.err;
  const std::string why = "no costume (format byte 0x37)";
  EXPECT_EQ(without_picture_notes(r.err), "korvane-cli: COSTUME003: " + why + "\n");
  EXPECT_NE(kvtest::slurp(out + "costume003.html").find("<li>COSTUME003: " + why + "</li>"), std::string::npos);
  EXPECT_NE(kvtest::slurp(out + "index.html").find(">COSTUME003</a>: " + why), std::string::npos);
  EXPECT_FALSE(fs::exists(out + "files/costume003/COSTUME003_000.png"));
  EXPECT_TRUE(fs::exists(out + "files/costume003/COSTUME.003"));
}

// Scripts that show why they are not listed whole: one whose index entry
// lies inside another (listed, and saying so, its bytes shown), one whose
// decoding stops (the reason, then its bytes), one with a bit variable and
// one whose text holds markup. Pages of rooms' scripts an earlier atlas left
// for scripts the game no longer holds are removed; other files are not.
TEST(AtlasCommand, ScriptsThatAreNoneOrStopSayWhy) {
  TempDir game, out;
  writer::GameDesc g;
  g.version = 4;
  g.rooms.push_back(writer::demo_room(4, 1, 3));
  // Every value 12: the word 48 bytes into it, which the inner entry takes
  // for its length, is one of them.
  std::string source = "yield\n";
  for (int k = 1; k <= 12; k++) source += "set_var g" + std::to_string(k) + ", 12\n";
  source += "set_var b7, 1\nset_var l2, 3\nend_script\n";
  auto script = [](unsigned number, writer::Bytes code) {
    return atlas_test::resource(number, 1, writer::script_data(code, 4));
  };
  g.scripts = {script(114, writer::assemble(3, source)), script(117, {0x80, 0x1A, 0x05}),
               script(118, writer::demo_global_script(3, 118, "<b>&amp; {{x} \"q\"{newline}"))};
  {
    // Where 114 lies, for an index entry 48 bytes into it.
    TempDir first;
    ASSERT_TRUE(writer::write_game(g, first.path));
    Recorder rec;
    ASSERT_EQ(load_game(first.path.c_str()), 1);
    uint32_t at = 0;
    for (unsigned i = 0; i < resource_count; i++)
      if (resource_list[i].kind == KIND_SCRIPT && entry_number(resource_list[i]) == 114) at = resource_list[i].offset;
    writer::ResourceDesc inner = g.scripts[0];
    inner.number = 116;
    inner.place = false;
    inner.index_offset = at + 48;
    g.scripts.push_back(inner);
  }
  ASSERT_TRUE(writer::write_game(g, game.path));
  // What an earlier atlas may have left: pages of scripts no longer there,
  // and a file of the user's that only looks like one.
  for (const char* f : {"room001_local999.html", "room001_entry_2.html", "room001_notes.html"})
    ASSERT_TRUE(writer::write_file(out + f, {'o', 'l', 'd'}));
  RunResult r = kvtest::cli({"atlas", game.path, out.path});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("korvane-cli: SCRIPT116: Script #116 starts inside Script #114\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("korvane-cli: SCRIPT117: 2 bytes not decoded from 0x0001: operand of set_var runs past the end\n"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(out + "room001_local999.html"));
  EXPECT_FALSE(fs::exists(out + "room001_entry_2.html"));
  EXPECT_EQ(kvtest::slurp(out + "room001_notes.html"), "old");
  EXPECT_TRUE(fs::exists(out + "room001_entry.html"));

  const struct {
    const char* page;
    std::string holds;
  } shown[] = {
      // The list says which starts inside which, and why one stops.
      {"scripts.html", "<td>starts inside <a href=\"script114.html\">Script #114</a></td>"},
      {"scripts.html", "<td>2 bytes not decoded from 0x0001: operand of set_var runs past the end</td>"},
      // The inner one: its note, and its bytes after the reason.
      {"script116.html", "<p class=\"note\" id=\"inside\">This script starts inside <a href=\"script114.html\">"
                         "Script #114</a>"},
      {"script116.html", "<span class=\"comment\">; Script #116 starts inside Script #114</span>\n"
                         "<span class=\"undecoded\" id=\"undecoded\"><span class=\"off\" id=\"o0000\">0000</span>"},
      // The one that stops: the reason above, the bytes from where it stopped.
      {"script117.html", "<p class=\"note\" id=\"stop\">2 bytes not decoded from 0x0001: operand of set_var runs "
                         "past the end (<a href=\"#undecoded\">the bytes</a>).</p>"},
      {"script117.html", "<span class=\"undecoded\" id=\"undecoded\"><span class=\"off\" id=\"o0001\">0001</span>  "
                         "<span class=\"bytes\">1A 05</span>\n</span></pre>"},
      // Each kind of variable has its class.
      {"script114.html", "<span class=\"var var-bit\">b7</span>"},
      {"script114.html", "<span class=\"var var-local\">l2</span>"},
      {"script114.html", "<span class=\"var var-global\">g12</span>"},
      // A text's markup is text; its placeholders stand apart from its words.
      {"script118.html", "<span class=\"text\">&quot;&lt;b&gt;&amp;amp; {{x} \\&quot;q\\&quot;"
                         "<span class=\"ph\">{newline}</span>&quot;</span>"},
      {"text.html", "&lt;b&gt;&amp;amp; {{x} &quot;q&quot;<span class=\"ph\">{newline}</span>"},
  };
  for (const auto& c : shown) EXPECT_NE(kvtest::slurp(out + c.page).find(c.holds), std::string::npos) << c.page << ": " << c.holds;
  EXPECT_EQ(kvtest::slurp(out + "script118.html").find("<b>"), std::string::npos);
}

// Every match of `re`'s first group in `text` (its second too, when it has
// one: "first|second").
std::vector<std::string> matches(const std::string& text, const std::string& re) {
  std::vector<std::string> out;
  const std::regex r(re);
  for (auto it = std::sregex_iterator(text.begin(), text.end(), r); it != std::sregex_iterator(); ++it)
    out.push_back(it->size() > 2 ? (*it)[1].str() + "|" + (*it)[2].str() : (*it)[1].str());
  return out;
}

// Two objects of one number in a room: the first object is paired with the
// room's first code block of that number, the second with the second, as
// the window pairs them. Each figure has its own anchor and lists its own
// verbs, the Scripts table links each verb to its own object, and the Text
// page and the verb pages link the object by its own anchor. Every link to
// the room page lands on an id it holds, and no id stands twice. (The
// names are not checked: which object's name each record gets is the room
// loader's.)
TEST(AtlasCommand, TwoObjectsOfOneNumberAreToldApart) {
  for (const script_test::Version& v : script_test::script_versions()) {
    SCOPED_TRACE("version " + std::to_string(v.version) + " generation " + std::to_string(v.generation));
    TempDir game, out;
    const writer::GameDesc g = script_test::twin_objects_game(v);
    ASSERT_TRUE(writer::write_game(g, game.path));
    kvtest::cli({"atlas", game.path, out.path});
    const std::string room = kvtest::slurp(out + "room001.html");
    ASSERT_FALSE(room.empty());
    const int id = g.rooms[0].objects[0].id;
    const std::string object = "object" + std::to_string(id);
    auto verbs = [&](const std::string& suffix) {
      std::vector<std::string> pages;
      for (const char* verb : {"001", "002", "255"})
        pages.push_back("room001_object" + three(id) + "_verb" + verb + suffix + ".html");
      return pages;
    };
    // The figures: their anchors, and the verbs each lists.
    const std::vector<std::string> figures = matches(room, "<figure id=\"(obj[01])\">(.*?)</figure>");
    ASSERT_EQ(figures.size(), 2u) << room;
    const struct {
      std::string figure, anchor;
      std::vector<std::string> verbs;
    } want[] = {{"obj0", object, verbs("")}, {"obj1", object + "_2", verbs("_2")}};
    for (size_t k = 0; k < 2; k++) {
      SCOPED_TRACE(want[k].figure);
      const std::string& f = figures[k];
      EXPECT_EQ(f.substr(0, f.find('|')), want[k].figure);
      EXPECT_EQ(matches(f, "<span class=\"anchor\" id=\"([^\"]+)\">"), std::vector<std::string>{want[k].anchor});
      EXPECT_EQ(matches(f.substr(f.find("verbs:")), "<a href=\"([^\"]+)\">"), want[k].verbs);
    }
    // The Scripts table: each verb of object `id` and the figure it links.
    std::vector<std::string> rows, want_rows;
    for (const std::string& r : matches(room, "<tr><td><a href=\"([^\"]+)\">[^<]*</a></td><td><a href=\"#(obj\\d+)\""))
      if (r.find("_object" + three(id) + "_") != std::string::npos) rows.push_back(r);
    for (size_t k = 0; k < 2; k++)
      for (const std::string& p : want[k].verbs) want_rows.push_back(p + "|" + want[k].figure);
    EXPECT_EQ(rows, want_rows);
    // The Text page links each object's name to its own object.
    const std::string place = "room1:object" + std::to_string(id);
    EXPECT_EQ(matches(kvtest::slurp(out + "text.html"), "<a href=\"([^\"]+)\">(" + place + "(#2)?)</a>"),
              (std::vector<std::string>{"room001.html#" + object + "|" + place,
                                        "room001.html#" + object + "_2|" + place + "#2"}));
    // Each verb page's Object row.
    for (size_t k = 0; k < 2; k++)
      for (const std::string& p : want[k].verbs)
        EXPECT_EQ(matches(kvtest::slurp(out + p), "<tr><th>Object</th><td><a href=\"([^\"]+)\">"),
                  std::vector<std::string>{"room001.html#" + want[k].anchor})
            << p;
    // The room page's ids stand once each; every link into it lands.
    const std::vector<std::string> ids = matches(room, " id=\"([^\"]+)\"");
    const std::set<std::string> unique(ids.begin(), ids.end());
    EXPECT_EQ(unique.size(), ids.size());
    for (const auto& e : fs::directory_iterator(out.path)) {
      if (e.path().extension() != ".html") continue;
      const std::string page = e.path().filename(), text = kvtest::slurp(e.path());
      for (const std::string& to : matches(text, "href=\"(room001\\.html)?#([^\"]+)\"")) {
        const std::string target = to.substr(0, to.find('|')), anchor = to.substr(to.find('|') + 1);
        if (target.empty() && page != "room001.html") continue;
        EXPECT_TRUE(unique.count(anchor)) << page << " links to room001.html#" << anchor;
      }
    }
  }
}

// With scripts off the pages still show everything; the room view's
// controls work on the style sheet alone.
TEST_F(AtlasDamage, ReadableWithScriptsOff) {
  Site s;
  make_site(s, 0);
  ASSERT_EQ(s.made.code, 0) << s.made.err;
  if (!start()) GTEST_SKIP() << "no chromium";
  ASSERT_FALSE(kvtest::browser_call(b, "Emulation.setScriptExecutionDisabled", {{"value", true}}).is_null());
  ASSERT_TRUE(open(s.dir + "index.html"));
  EXPECT_EQ(eval("document.querySelectorAll('#rooms tbody tr').length"), s.desc.rooms.size());
  EXPECT_EQ(eval("document.querySelectorAll('#rooms th button').length"), 0);  // the script would add them
  EXPECT_EQ(eval("getComputedStyle(document.querySelector('p.filter')).display"), "none");
  ASSERT_TRUE(open(s.dir + "room001.html"));
  ASSERT_TRUE(click("#show-boxes"));
  EXPECT_TRUE(wait("getComputedStyle(document.getElementById('boxes')).display !== 'none'"));
  ASSERT_TRUE(click("#zoom3"));
  EXPECT_TRUE(wait("document.getElementById('picture').getBoundingClientRect().width === 3 * " +
                   std::to_string(s.desc.rooms[0].width)));
  no_problems("room page without scripts");
  // Every text shows, the filter does not; the animations play as images.
  ASSERT_TRUE(open(s.dir + "text.html"));
  EXPECT_GT(eval("document.querySelectorAll('#texts tbody tr').length"), 20);
  EXPECT_EQ(eval("Array.from(document.querySelectorAll('#texts tbody tr')).every(r => r.checkVisibility())"), true);
  EXPECT_EQ(eval("getComputedStyle(document.querySelector('p.filter')).display"), "none");
  ASSERT_TRUE(open(s.dir + "costume001.html"));
  EXPECT_TRUE(wait("Array.from(document.querySelectorAll('img.anim')).every(i => i.complete && i.naturalWidth > 0)"));
  EXPECT_GE(eval("document.querySelectorAll('img.anim').length"), 4);
  no_problems("text and costume pages without scripts");
}
