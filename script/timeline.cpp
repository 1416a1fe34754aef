#include "script/timeline.hpp"

#include <algorithm>
#include <new>
#include <utility>

#include "model/memory_limit.hpp"
#include "model/store.hpp"
#include "script/format.hpp"
#include "script/player.hpp"
#include "script/read.hpp"
#include "script/run.hpp"
#include "sim/pointer.hpp"
#include "sim/step.hpp"

Timeline timeline;

namespace {

constexpr std::size_t kFloatsEach = 6;

uint64_t stepOf(const Snapshot& snapshot) {
    return snapshot.place.stepsPlayed;
}

PlayerPlace placeNow() {
    return {playback.offset, playback.lineNumber, playback.stepsLeft, playback.stepsPlayed};
}

void putPlace(const PlayerPlace& place) {
    playback.offset = place.offset, playback.lineNumber = place.lineNumber;
    playback.stepsLeft = place.stepsLeft, playback.stepsPlayed = place.stepsPlayed;
}

Snapshot capture() {
    Snapshot s;
    s.place = placeNow();
    s.kinematics.reserve(particles.size() * kFloatsEach);
    for (const Particle& p : particles)
        for (const float v : {p.x, p.y, p.prevX, p.prevY, p.dispX, p.dispY})
            s.kinematics.push_back(v);
    s.pointerX = pointerX, s.pointerY = pointerY;
    s.attract = attractHeld, s.repel = repelHeld;
    traceWindowSize(s.width, s.height);
    return s;
}

// Every field a step reads; the rest it works out afresh, so they are left zero.
void restore(const Snapshot& s) {
    const std::size_t count = s.kinematics.size() / kFloatsEach;
    particles.resize(count);
    const float* v = s.kinematics.data();
    for (Particle& p : particles) {
        p.x = v[0], p.y = v[1], p.prevX = v[2], p.prevY = v[3], p.dispX = v[4], p.dispY = v[5];
        p.velX = p.velY = p.density = p.nearDensity = p.pressure = p.nearPressure = 0.0f;
        p.neighbors.clear();  // keeps its room for the steps to come
        v += kFloatsEach;
    }
    pointerX = s.pointerX, pointerY = s.pointerY;
    attractHeld = s.attract, repelHeld = s.repel;
    setTraceWindowSize(s.width, s.height);
    putPlace(s.place);
}

// Every other snapshot dropped, those left at twice the spacing.
void thin() {
    Timeline& t = timeline;
    t.spacing *= 2;
    std::vector<Snapshot> kept;
    kept.reserve(t.snapshots.size() / 2 + 1);
    t.bytes = 0;
    for (Snapshot& s : t.snapshots)
        if (stepOf(s) % t.spacing == 0) t.bytes += s.bytes(), kept.push_back(std::move(s));
    t.snapshots = std::move(kept);
}

// The last snapshot before `step`, or null.
const Snapshot* lastBefore(uint64_t step) {
    const auto& all = timeline.snapshots;
    const auto after = std::lower_bound(
        all.begin(), all.end(), step, [](const Snapshot& s, uint64_t k) { return stepOf(s) < k; });
    return after == all.begin() ? nullptr : &*(after - 1);
}

// Plays on, unseen, to `step` (at most the script's steps): its lines carried out but dump
// and digest, which print and change nothing; the lines after that step are left to come.
void playTo(uint64_t step) {
    Playback& p = playback;
    std::string none;
    while (p.stepsPlayed < step) {
        if (p.stepsLeft > 0) {
            stepParticles();
            --p.stepsLeft, ++p.stepsPlayed;
            noteTimelineStep();
            continue;
        }
        if (p.offset >= p.text.size()) return;  // no steps left: cannot happen for a step in it
        const std::string_view line = nextTraceLine(p.text, p.offset);
        ++p.lineNumber;
        TraceCommand command;
        std::string why;
        readTraceLine(line, command, why);  // read once already, when it was loaded
        using Kind = TraceCommand::Kind;
        if (command.kind == Kind::Step)
            p.stepsLeft = command.steps;
        else if (command.kind != Kind::Dump && command.kind != Kind::Digest)
            runTraceCommand(command, none);
    }
}

// At the last step: the lines after it that change nothing (comments, dump, digest) passed
// unseen, so that a session ending in its digest line has ended; a line that acts is left to
// play, so that the state stays the step's.
void passLinesThatDoNotAct() {
    Playback& p = playback;
    while (p.offset < p.text.size()) {
        std::size_t next = p.offset;
        TraceCommand command;
        std::string why;
        readTraceLine(nextTraceLine(p.text, next), command, why);
        using Kind = TraceCommand::Kind;
        if (command.kind != Kind::Nothing && command.kind != Kind::Dump &&
            command.kind != Kind::Digest)
            return;
        p.offset = next, ++p.lineNumber;
    }
}

}  // namespace

std::size_t Snapshot::bytes() const {
    return sizeof(Snapshot) + kinematics.capacity() * sizeof(float);
}

// The timeline follows the player from the program's start: a script loaded empties it, and
// each step played may be a snapshot's.
[[maybe_unused]] static const bool kFollowsThePlayer = [] {
    playbackListener = {[] { clearTimeline(); }, noteTimelineStep};
    return true;
}();

void clearTimeline(std::size_t bound, uint64_t spacing) {
    timeline = Timeline{};
    timeline.bound = bound;
    timeline.spacing = spacing;
}

namespace {

void noteStep(const PlayerPlace& place) {
    Timeline& t = timeline;
    const uint64_t step = place.stepsPlayed;
    t.indexed = std::max(t.indexed, step);
    if (step % t.spacing != 0) return;
    const Snapshot* before = lastBefore(step + 1);
    if (before && stepOf(*before) == step) return;  // taken already
    try {
        Snapshot s = capture();
        s.place = place;
        const std::size_t size = s.bytes();
        if (size > t.bound) return;  // not even one of this store fits
        while (t.bytes + size > t.bound)
            thin();
        if (step % t.spacing != 0) return;  // this step fell out with the thinning
        before = lastBefore(step);          // the thinning moved them
        const std::ptrdiff_t at = before ? before - t.snapshots.data() + 1 : 0;
        t.snapshots.insert(t.snapshots.begin() + at, std::move(s));
        t.bytes += size;
    } catch (const std::bad_alloc&) {
        // Without this one, a seek near it plays from the one before; the replay goes on.
    }
}

// Where the player stands after `step` steps, walked from `from` without playing.
PlayerPlace walkTo(PlayerPlace from, uint64_t step) {
    const std::string& text = playback.text;
    while (from.stepsPlayed < step) {
        if (from.stepsLeft > 0) {
            const uint64_t taken = std::min<uint64_t>(from.stepsLeft, step - from.stepsPlayed);
            from.stepsLeft -= static_cast<uint32_t>(taken), from.stepsPlayed += taken;
            continue;
        }
        if (from.offset >= text.size()) break;
        const std::string_view line = nextTraceLine(text, from.offset);
        ++from.lineNumber;
        TraceCommand command;
        std::string why;
        if (readTraceLine(line, command, why) && command.kind == TraceCommand::Kind::Step)
            from.stepsLeft = command.steps;
    }
    return from;
}

}  // namespace

void noteTimelineStep() {
    noteStep(placeNow());
}

void noteLiveStep(uint64_t step) {
    PlayerPlace place;
    place.offset = kPlaceUnknown;
    place.stepsPlayed = step;
    noteStep(place);
}

void placeSnapshots() {
    PlayerPlace place;
    for (Snapshot& s : timeline.snapshots)
        s.place = place = walkTo(place, stepOf(s));
}

void forgetPlaces() {
    for (Snapshot& s : timeline.snapshots)
        s.place = {kPlaceUnknown, 0, 0, stepOf(s)};
}

void dropSnapshotsAfter(uint64_t step) {
    Timeline& t = timeline;
    while (!t.snapshots.empty() && stepOf(t.snapshots.back()) > step) {
        t.bytes -= t.snapshots.back().bytes();
        t.snapshots.pop_back();
    }
    t.indexed = std::min(t.indexed, step);
}

void finishPlaybackUnseen() {
    playTo(playback.stepsInScript);
    Playback& p = playback;
    std::string none;
    while (p.offset < p.text.size()) {
        const std::string_view line = nextTraceLine(p.text, p.offset);
        ++p.lineNumber;
        TraceCommand command;
        std::string why;
        readTraceLine(line, command, why);
        using Kind = TraceCommand::Kind;
        if (command.kind != Kind::Dump && command.kind != Kind::Digest)
            runTraceCommand(command, none);
    }
}

std::string seekPlayback(uint64_t step) {
    if (!playback.loaded) return "no session is loaded";
    if (step > playback.stepsInScript)
        return "step " + std::to_string(step) + " is past the end of the session (" +
               std::to_string(playback.stepsInScript) + " steps)";
    if (step == 0) {
        rewindPlayback();
        return "";
    }
    const Snapshot* from = lastBefore(step);
    // Playing on from where the player stands is as good as a snapshot when it is nearer.
    const bool onFromHere =
        playback.stepsPlayed < step && (from == nullptr || stepOf(*from) <= playback.stepsPlayed);
    if (!onFromHere) {
        if (from)
            restore(*from);
        else
            rewindPlayback();
    }
    playTo(step);
    if (step == playback.stepsInScript) passLinesThatDoNotAct();
    return "";
}

uint64_t seekCost(uint64_t step) {
    if (step == 0) return 0;
    const Snapshot* from = lastBefore(step);
    uint64_t start = from ? stepOf(*from) : 0;
    if (playback.stepsPlayed < step && playback.stepsPlayed >= start) start = playback.stepsPlayed;
    return step - start;
}

// The most particles whose lists indexing keeps from one slice to the next: a few blocks' worth,
// where growing the lists again is most of a short slice's cost.
constexpr std::size_t kSpareMostParticles = 4096;

bool indexTimeline(std::chrono::microseconds budget, uint64_t until) {
    using Clock = std::chrono::steady_clock;
    Timeline& t = timeline;
    if (!playback.loaded || t.indexed >= playback.stepsInScript) return false;
    const uint64_t end = std::min(playback.stepsInScript, until);
    if (t.indexed >= end) return true;
    const auto start = Clock::now();
    // What is shown is put aside whole, lists and all, so that it comes back to the bit; the
    // indexing plays in the store the last slice played in, its lists' room kept, so that a
    // slice does not spend its time growing them again.
    static std::vector<Particle> spare;
    std::vector<Particle> shown;
    shown.swap(particles);
    particles.swap(spare);
    const PlayerPlace place = placeNow();
    const float x = pointerX, y = pointerY;
    const bool attract = attractHeld, repel = repelHeld;
    int width = 0, height = 0;
    traceWindowSize(width, height);
    try {
        // Given up, as when the memory runs out, where the indexing's liquid would outgrow its
        // share: the records it grows from here are its own, the shown ones put aside above.
        const RecordMemoryCap share(kIndexingLimit.value);
        // From where the last indexing stopped, unless the play has gone past it since.
        const bool aheadHolds = !t.ahead.kinematics.empty() && stepOf(t.ahead) == t.indexed;
        if (const Snapshot* from = aheadHolds ? &t.ahead : lastBefore(t.indexed + 1))
            restore(*from);
        else
            rewindPlayback();
        playTo(t.indexed);
        constexpr uint64_t kStride = 50;
        do
            playTo(std::min(end, t.indexed + kStride));
        while (t.indexed < end && Clock::now() - start < budget);
        t.ahead = Snapshot{};
        if (t.indexed < playback.stepsInScript) t.ahead = capture();
    } catch (const std::bad_alloc&) {
        t.ahead = Snapshot{};
        t.indexed =
            playback.stepsInScript;  // no room to play ahead: seeks play from where they can
    }
    particles.swap(shown);
    spare.swap(shown);
    // A large store's lists are kept no longer than the slice: kept, they would hold the memory
    // of a second liquid while the one shown grows, and it would run out of memory sooner.
    if (spare.size() > kSpareMostParticles) std::vector<Particle>().swap(spare);
    putPlace(place);
    pointerX = x, pointerY = y, attractHeld = attract, repelHeld = repel;
    setTraceWindowSize(width, height);
    return t.indexed < playback.stepsInScript;
}

std::string scriptPlayedSoFar() {
    const Playback& p = playback;
    std::string played = p.text.substr(0, p.offset);
    if (p.stepsLeft > 0) {  // within a step line: the line before `offset`
        std::size_t end = played.size();
        if (end > 0 && played[end - 1] == '\n') --end;
        const std::size_t begin = played.rfind('\n', end == 0 ? 0 : end - 1);
        const std::size_t lineStart = begin == std::string::npos || end == 0 ? 0 : begin + 1;
        TraceCommand command;
        std::string why;
        readTraceLine(std::string_view(played).substr(lineStart, end - lineStart), command, why);
        played.resize(lineStart);
        command.steps -= p.stepsLeft;
        if (command.steps > 0) played += formatTraceCommand(command) + '\n';
    }
    if (!played.empty() && played.back() != '\n') played += '\n';
    return played;
}

std::string takenOverLine(std::string_view name, uint64_t step) {
    return "# taken over from " + std::string(name) + " at step " + std::to_string(step);
}
