// src/show/show.h — show control: the clock and the sync values, the sound calls, the Esc
// abort and the end report, and the one frame loop that every sequence runs on. The show
// table and the start-up order stand above every other folder, in entry/.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/platform.h"

// ---------------------------------------------------------------------------------------
// Clock and sync values. The two callbacks run on another thread (live) and share only
// these whole 32-bit words with the show; relaxed loads and stores suffice.

extern std::atomic<int32_t> frameTicks;     // +1 per display refresh, onDisplayRefresh only
extern std::atomic<int32_t> syncFlag1;      // raised by onMusicSync, cleared by sequences
extern std::atomic<int32_t> syncFlag2;
extern std::atomic<int32_t> syncFlag3;
extern std::atomic<int32_t> syncFlag4;

// The frame loop's bookkeeping, shared by all sequences; main flow only.
extern int32_t lastTicks;
extern int32_t ticksElapsed;
extern int32_t tickIndex;

// The tune's order-list position and row, refreshed once per pass by pollMusic.
extern int32_t songPosition;
extern int32_t songRow;

extern int32_t showStartTicks;
extern int32_t showEndTicks;
extern int32_t refreshRate;                 // 1/1000 Hz, measured by the sound start-up

extern SoundModule* tune;
extern PlayHandle playHandle;

// Adds 1 to frameTicks. The timer callback, once per refresh.
void onDisplayRefresh();
// Raises the flags that `value` selects (1..4; 0x12, 0x13, 0x14 also raise flag 1).
void onMusicSync(uint32_t value, uint32_t position, uint32_t row);
// Copies the play status's position and row into songPosition and songRow; fatal on
// failure.
void pollMusic();

// ---------------------------------------------------------------------------------------
// Sound start-up, keyboard, shutdown

// The sound start-up at the end of loading: configuration, refresh measurement, the
// tune, the timer callbacks. Prints its lines; fatal on a failing call.
void startSound();
// Reads the tune as the sound start-up will load it, keeping nothing; a missing or damaged
// one ends the show with the sound system's message, before the display changes.
void requireTune();
// Starts `tune` looping and installs onMusicSync; fatal on failure.
void startPlayback();

// The keyboard handler while the show runs: Esc ends the show with the report, then
// "vrenko party 98.8" and exit status 0; every other key is swallowed.
void keyboardHandler(uint8_t scanCode);
void installKeyboardHandler();

// Text mode, the keyboard handler put back, the tune stopped and freed, the sound system
// closed, then the report.
void endShow();
// Text mode, "MIDAS error: %s\n" with the sound system's message, close, exit 255.
[[noreturn]] void fatalSoundError();
// That line, for the sound system's last error.
std::string soundErrorLine();

// The report's figures for a show of `frames` ticks.
struct ShowReport {
    int32_t frames = 0;
    int32_t secs = 0;
    int32_t mins = 0;
};
ShowReport reportFor(int32_t frames);

// ---------------------------------------------------------------------------------------
// The program's one pseudo-random generator: state = state * 1103515245 + 12345, result
// (state >> 16) & 0x7FFF. The state is 1 at start and never reseeded by the show; tests
// put it back to 1 between runs.
extern uint32_t randomState;
int32_t nextRandom();

// ---------------------------------------------------------------------------------------
// The frame loop, the same in every sequence:
//   set-up once; then per pass: take the ticks elapsed, run the update that many times
//   but at least once, render (which draws, presents and clears), pollMusic, then the
//   optional afterPoll (for a clear that depends on the position just polled); repeat
//   while songPosition is below the end position (unsigned compare); then finish.
// A sequence writes only its state, its steps and one Sequence record.

struct SequenceEnd {
    uint32_t position = 0;        // the loop ends once songPosition >= position ...
    int32_t pastRow = -1;         // ... and, when >= 0, songRow > pastRow at that position
};

bool sequenceEnded(const SequenceEnd& end);

// A piece of a sequence's state by name, for its tests.
template <class State>
struct Watch {
    const char* name = "";
    int64_t (*read)(const State&) = nullptr;
};

// Written with designated initialisers, so that no two steps can change places unseen.
// The state's destructor frees the working memory; `finish` is for what the end does
// beyond that (clearing the screen, say).
template <class State>
struct Sequence {
    const char* name = "";
    void (*setUp)(State&) = nullptr;
    void (*update)(State&) = nullptr;     // once per elapsed tick, at least once per pass
    void (*render)(State&) = nullptr;     // once per pass: compose, present, clear
    void (*afterPoll)(State&) = nullptr;  // optional: once per pass, after its pollMusic
    void (*finish)(State&) = nullptr;     // optional
    // Optional: reads, with the set-up's own readers, the files the set-up reads, so that
    // the start-up can end on a missing or damaged one before the display changes.
    void (*checkFiles)() = nullptr;
    SequenceEnd end;
    std::vector<Watch<State>> watches;
};

template <class State>
void runSequence(State& state, const Sequence<State>& sequence) {
    sequence.setUp(state);
    lastTicks = frameTicks.load(std::memory_order_relaxed);
    do {
        ticksElapsed = frameTicks.load(std::memory_order_relaxed) - lastTicks;
        tickIndex = 0;
        lastTicks = frameTicks.load(std::memory_order_relaxed);
        do {
            sequence.update(state);
            ++tickIndex;
        } while (tickIndex < ticksElapsed);
        sequence.render(state);
        pollMusic();
        if (sequence.afterPoll) sequence.afterPoll(state);
    } while (!sequenceEnded(sequence.end));
    if (sequence.finish) sequence.finish(state);
}

// A sequence's steps on a state of its own, for tests: set it up, raise flags, step the
// update tick by tick and look at the palette and the watched values after each step. A
// test that sets songPosition between render and afterPoll plays the pass's poll.
struct SequenceSteps {
    std::shared_ptr<void> state;
    std::function<void()> setUp;
    std::function<void()> update;
    std::function<void()> render;
    std::function<void()> afterPoll;                           // does nothing when none
    std::function<void()> finish;                              // does nothing when none
    std::function<int64_t(const std::string&)> value;          // throws for an unknown name
    std::vector<std::string> watched;
};

// One slot of the show table: what the entry plays and the tests step, whatever the
// sequence's own state.
struct ShowSequence {
    const char* name = "";
    SequenceEnd end;
    void (*checkFiles)() = nullptr;   // the sequence's own, when it reads files at its start
    void (*play)() = nullptr;
    SequenceSteps (*steps)() = nullptr;
};

template <class State>
SequenceSteps stepsOf(const Sequence<State>& sequence) {
    auto state = std::make_shared<State>();
    SequenceSteps steps;
    steps.state = state;
    steps.setUp = [state, &sequence] { sequence.setUp(*state); };
    steps.update = [state, &sequence] { sequence.update(*state); };
    steps.render = [state, &sequence] { sequence.render(*state); };
    steps.afterPoll = [state, &sequence] {
        if (sequence.afterPoll) sequence.afterPoll(*state);
    };
    steps.finish = [state, &sequence] {
        if (sequence.finish) sequence.finish(*state);
    };
    steps.value = [state, &sequence](const std::string& name) -> int64_t {
        for (const Watch<State>& watch : sequence.watches)
            if (name == watch.name) return watch.read(*state);
        throw std::out_of_range(std::string(sequence.name) + " watches nothing called " + name);
    };
    for (const Watch<State>& watch : sequence.watches) steps.watched.emplace_back(watch.name);
    return steps;
}

// The show-table slot of a sequence record.
template <class State, const Sequence<State>& sequence>
ShowSequence showSequence() {
    return ShowSequence{
        .name = sequence.name,
        .end = sequence.end,
        .checkFiles = sequence.checkFiles,
        .play = [] {
            State state;
            runSequence(state, sequence);
        },
        .steps = [] { return stepsOf(sequence); },
    };
}

// Clears a flag and says whether it was set: the reaction idiom of every update.
inline bool takeFlag(std::atomic<int32_t>& flag) {
    if (flag.load(std::memory_order_relaxed) == 0) return false;
    flag.store(0, std::memory_order_relaxed);
    return true;
}

// The set-up's clearing of the flags a sequence reacts to, by number (1..4).
void clearSyncFlags(std::initializer_list<int> flagNumbers);
