// A headless Chromium driven through the DevTools protocol over a pipe: the
// browser reads commands from its descriptor 3 and writes answers and events
// to descriptor 4, each message one JSON text ended by a NUL byte. No
// network port is opened and no package beyond the browser is needed.
#pragma once
#include <sys/types.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace kvtest {

using json = nlohmann::json;

struct Browser {
  pid_t pid = -1;
  int to = -1, from = -1;    // our ends of the two pipes
  std::string pending;       // bytes read that are not a whole message yet
  int next_id = 1;
  std::string session;       // the page's session
  std::string profile;       // the browser's own scratch directory
  std::vector<json> events;  // the page's events since the last navigation
  std::string failure;       // why the last call failed, when it did
  std::map<int, json> answers;  // answers read while waiting for another
};

// The browser to run: $KV_CHROMIUM, else chromium (or chromium-browser,
// google-chrome) on PATH; "" when there is none.
std::string find_chromium();

// Starts the browser headless, with a window of width x height CSS pixels
// at one device pixel each, and opens one empty page. False, with the
// reason in b.failure, when it cannot.
bool browser_start(Browser& b, int width = 1800, int height = 1000);
// Ends the browser and removes its scratch directory.
void browser_stop(Browser& b);

// Sends a command to the page's session (or to the browser when `page` is
// false) and waits up to `timeout` seconds for its answer. Returns the
// result, or null with the reason in b.failure.
json browser_call(Browser& b, const std::string& method, const json& params = json::object(),
                  bool page = true, double timeout = 60);

// Loads the URL and waits for its load event. The events of the page are
// gathered from here on. False when it did not load.
bool browser_open(Browser& b, const std::string& url);

// The value of a JavaScript expression evaluated in the page (promises
// awaited), or null with the reason in b.failure when it threw.
json browser_eval(Browser& b, const std::string& expression);

// Evaluates the expression until it is true, reading the browser's events
// meanwhile, for at most `timeout` seconds. False when it never was.
bool browser_wait_for(Browser& b, const std::string& expression, double timeout = 30);

// What went wrong on the page since it was opened: console errors and
// warnings, uncaught exceptions, log entries of level error and requests
// that failed, one line each.
std::vector<std::string> page_problems(const Browser& b);

// Real input: the pointer moved to (x, y) in CSS pixels of the viewport; a
// press and release of the left button there; text typed into the focused
// element.
bool browser_move(Browser& b, double x, double y);
bool browser_click(Browser& b, double x, double y);
bool browser_type(Browser& b, const std::string& text);

// A screenshot of the page area (x, y, w, h) in CSS pixels of the
// document, as PNG bytes; empty on failure.
std::vector<uint8_t> browser_screenshot(Browser& b, double x, double y, double w, double h);

}  // namespace kvtest
