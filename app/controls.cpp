/*
 * Looks keys up in kControls and writes that table out as JSON. Both look-ups walk the rows in
 * table order and pass over those with no text for the program, so one key may stand in several
 * rows; the text in `does` thus decides behaviour as well as documentation.
 */
#include "app/controls.hpp"

#include <string_view>

// Each of a row's keys, space separated, in order.
template <typename Each>
static void eachKey(std::string_view keys, Each&& each) {
    while (!keys.empty()) {
        // With "q Escape", end is 1 and "q" is passed on; then find gives npos, substr takes the
        // whole of "Escape" and the loop ends.
        const std::size_t end = keys.find(' ');
        each(keys.substr(0, end));
        keys = end == std::string_view::npos ? std::string_view() : keys.substr(end + 1);
    }
}

// `key` as the table names it: "space" for ' ', "Escape" for 27, else its one character.
static bool names(std::string_view keys, int key) {
    bool found = false;
    eachKey(keys, [&](std::string_view name) {
        found = found || (name == "space" && key == ' ') || (name == "Escape" && key == 27) ||
                (name.size() == 1 && static_cast<unsigned char>(name[0]) == key);
    });
    return found;
}

Control controlFor(Program program, int key) {
    // 'r' is in two rows: for Replay the Restart row has a null `does`, so the search goes on to
    // PlayAgain.
    for (const ControlRow& row : kControls)
        if (row.does[static_cast<int>(program)] != nullptr && names(row.keys, key))
            return row.control;
    return Control::None;
}

Control controlForKey(Program program, std::string_view name) {
    for (const ControlRow& row : kControls) {
        bool found = false;
        eachKey(row.keys, [&](std::string_view key) { found = found || key == name; });
        if (row.does[static_cast<int>(program)] != nullptr && found) return row.control;
    }
    return Control::None;
}

static std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + '"';
}

std::string controlsJson() {
    // In the order of Program's values, since the same index p picks from `does`.
    static constexpr const char* kProgramNames[kPrograms] = {"record", "replay", "livePage",
                                                             "replayPage"};
    std::string json = "[";
    for (const ControlRow& row : kControls) {
        if (json.size() > 1) json += ",";
        json += "\n  {\"name\": " + quoted(row.name) + ", \"keys\": [";
        bool firstKey = true;
        eachKey(row.keys, [&](std::string_view name) {
            json += (firstKey ? "" : ", ") + quoted(name == "space" ? " " : name);
            firstKey = false;
        });
        json += "], \"shown\": " + quoted(row.shown) + ", \"label\": " + quoted(row.label) +
                ", \"recorded\": " + (row.recorded ? "true" : "false") + ", \"does\": {";
        bool first = true;
        for (int p = 0; p < kPrograms; ++p) {
            if (row.does[p] == nullptr) continue;
            json += (first ? "" : ", ") + quoted(kProgramNames[p]) + ": " + quoted(row.does[p]);
            first = false;
        }
        json += "}}";
    }
    // The module form in controls_export.cpp cuts off the last character to add a semicolon, so
    // the text must end in exactly one line break.
    return json + "\n]\n";
}
