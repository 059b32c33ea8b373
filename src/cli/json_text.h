// JSON as korvane-cli prints and writes it: valid UTF-8 whatever bytes the
// game holds (the texts of its files are bytes of whatever code page it
// used: each byte that is no UTF-8 becomes U+FFFD), so that every document
// parses and nothing throws.
#pragma once
#include <nlohmann/json.hpp>
#include <string>

// The document as text, `indent` blanks a level (keys in the order they
// were set, as nlohmann::ordered_json keeps them).
std::string json_text(const nlohmann::ordered_json& doc, int indent);

// One member of an array that is printed a member at a time, after "[":
// a line end (",\n" after the first), then the member indented two blanks
// at each level; "\n]\n" closes the array ("]\n" when it has none).
std::string json_array_item(const nlohmann::ordered_json& item, bool first);
