/*
 * Tests the speech code in layers: first the pure helpers for rate, arguments and text, then
 * tts_speak, tts_stop and tts_available against a shell script on PATH, and last the job queue.
 * The script appends its arguments to a log, and the tests judge a call by the runs it left there.
 * After a successful speak they wait for log lines, because the speaking child may outlive the
 * call; a cancel run is read back at once. What the code remembers about the program lasts for the
 * process, so some checks allow for tests that ran before.
 */
#include "main/speech.h"

#include <dirent.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "main/speech_queue.h"
#include "main/testing_scratch.h"
#include "main/utf8_text.h"

namespace ovrin::app {
namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::ScopedEnv;
using test_support::ScratchFolder;
using test_support::wait_for_lines;
using test_support::write_script;

// The argument is (rate - 1) * 100, rounded with halves away from zero and held within -90 to 100:
// 0.75 gives -25, 1.125 gives 12.5 and so 13, and 0.0 gives -100, which is raised to -90. The
// infinities land on the limits, while NaN and a missing rate both give 0.
TEST(SpeechArguments, Rates) {
    struct Case {
        std::optional<float> rate;
        int argument;
    };
    const Case cases[] = {
        {std::nullopt, 0}, {1.0f, 0},     {1.5f, 50},      {0.5f, -50},      {0.75f, -25},
        {0.0f, -90},       {-3.0f, -90},  {0.1f, -90},     {2.0f, 100},      {5.0f, 100},
        {1.125f, 13},      {0.875f, -13}, {INFINITY, 100}, {-INFINITY, -90}, {NAN, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(speech_rate_argument(c.rate), c.argument) << (c.rate ? *c.rate : -999.0f);
    }
}

// The language is cut at its first '-' or '_', so "-x" leaves an empty value that still follows
// "-l", whereas a missing language drops the option altogether. The "--" keeps a text such as "-h
// now" from being read as an option.
TEST(SpeechArguments, LanguageAndEndOfOptions) {
    using Args = std::vector<std::string>;
    EXPECT_EQ(speak_arguments("hi", "fa-IR", 0.75f),
              (Args{"spd-say", "-r", "-25", "-l", "fa", "--", "hi"}));
    EXPECT_EQ(speak_arguments("hi", "en_US", {}),
              (Args{"spd-say", "-r", "0", "-l", "en", "--", "hi"}));
    EXPECT_EQ(speak_arguments("hi", "-x", {}), (Args{"spd-say", "-r", "0", "-l", "", "--", "hi"}));
    EXPECT_EQ(speak_arguments("hi", "", {}), (Args{"spd-say", "-r", "0", "-l", "", "--", "hi"}));
    EXPECT_EQ(speak_arguments("-h now", std::nullopt, 2.5f),
              (Args{"spd-say", "-r", "100", "--", "-h now"}));
}

TEST(SpeechText, CutAtFourHundredScalarValuesNeverInsideOne) {
    std::string ascii(500, 'a');
    EXPECT_EQ(utf8_prefix(ascii, 400), std::string(400, 'a'));
    // 450 characters of one to four bytes each: the cut lands after the 400th whole one.
    const std::string pieces[] = {"a", "\xd8\xb3", "\xe2\x82\xac", "\xf0\x9f\x98\x80"};
    std::string mixed, expected;
    // One round of the four pieces is 1 + 2 + 3 + 4 = 10 bytes, so 400 characters are 100 rounds,
    // or 1000 bytes; a limit counted in bytes would cut far earlier.
    for (int i = 0; i < 450; ++i) {
        mixed += pieces[i % 4];
        if (i < 400) expected += pieces[i % 4];
    }
    EXPECT_EQ(utf8_prefix(mixed, 400), expected);
    EXPECT_EQ(utf8_prefix("\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85", 400),
              "\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85");
}

TEST(SpeechText, BlankMeansUnicodeWhiteSpaceOnly) {
    EXPECT_TRUE(utf8_is_blank(""));
    EXPECT_TRUE(utf8_is_blank(" \t\n\r\v\f"));
    EXPECT_TRUE(
        utf8_is_blank("\xc2\xa0\xe3\x80\x80\xe2\x80\xa8\xc2\x85"));  // NBSP, ideographic, LS, NEL
    EXPECT_FALSE(utf8_is_blank("\xe2\x80\x8b"));  // zero width space is not white space
    EXPECT_FALSE(utf8_is_blank("  .  "));
    // The length is passed because a plain literal would end at the NUL and leave one space, which
    // is blank.
    EXPECT_FALSE(utf8_is_blank(std::string(" \0 ", 3)));
}

// A fake speech program on PATH that logs each run's arguments, one run per line.
class Speech : public ::testing::Test {
protected:
    // Declared first because the members below build their paths from it, and members are
    // initialized in declaration order.
    ScratchFolder scratch;
    fs::path bin = scratch / "bin";
    fs::path log = scratch / "spd-say.log";
    ScopedEnv path_env{"PATH", (scratch / "bin").string()};

    void SetUp() override {
        fs::create_directory(bin);
        // PATH holds nothing but this folder, so a speech program installed on the machine is not
        // found; the lookup itself still needs `which`, hence the link.
        fs::create_symlink("/usr/bin/which", bin / "which");
    }
    void install_fake_speech() {
        // Uses shell builtins alone, since PATH offers no other tools. The brackets around each
        // argument show where one ends, so "[-rm me]" is a single argument.
        write_script(
            bin / "spd-say",
            "{ printf 'run'; for a in \"$@\"; do printf ' [%s]' \"$a\"; done; echo; } >> '" +
                log.string() + "'\n");
    }
    std::string logged() { return read_file(log); }
    std::string error_of_speak() {
        auto answer = tts_speak("hi", std::nullopt, std::nullopt);
        return answer.ok() ? "ok" : answer.error();
    }
};

// Children of this process that have ended but were never collected.
int zombie_children() {
    int zombies = 0;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        // Entries of /proc that are not processes have no such file, and a process may end between
        // the listing and the read; both are passed over.
        if (!std::getline(stat, line)) continue;
        // The command name stands in parentheses and may itself contain spaces or ')', so parsing
        // starts after the last one: in "12 (a) b) Z 7" that leaves state Z and parent 7.
        const auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        long parent = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %ld", &state, &parent) == 2 &&
            state == 'Z' && parent == ::getpid()) {
            ++zombies;
        }
    }
    return zombies;
}

TEST_F(Speech, SpeakCancelsThenSpeaksWithTheExactArguments) {
    install_fake_speech();
    auto answer = tts_speak("-rm me", "fa-IR", 0.75f);
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_TRUE(answer->is_null());
    EXPECT_EQ(wait_for_lines(log, 2), "run [-C]\nrun [-r] [-25] [-l] [fa] [--] [-rm me]\n");
}

TEST_F(Speech, EndedSpeakersAreCollected) {
    install_fake_speech();
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(tts_speak("hi", std::nullopt, std::nullopt).ok());
    // Five calls with a cancel run and a speak run each make ten lines.
    wait_for_lines(log, 10);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // A child is a zombie for a moment between its end and its collection, so the count is polled
    // until it reaches zero or ten seconds have passed.
    while (zombie_children() > 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(zombie_children(), 0);
}

TEST_F(Speech, LongTextIsCutAndBlankTextStartsNothing) {
    install_fake_speech();
    std::string text;
    for (int i = 0; i < 450; ++i) text += "\xd8\xb3";
    ASSERT_TRUE(tts_speak(text, std::nullopt, std::nullopt).ok());
    std::string spoken;
    for (int i = 0; i < 400; ++i) spoken += "\xd8\xb3";
    EXPECT_EQ(wait_for_lines(log, 2), "run [-C]\nrun [-r] [0] [--] [" + spoken + "]\n");

    // With the log gone, any run, even the cancel run, would create it again.
    fs::remove(log);
    EXPECT_TRUE(tts_speak(" \n\xe3\x80\x80 ", "en", 1.0f)->is_null());
    EXPECT_FALSE(fs::exists(log));
}

TEST_F(Speech, NulInTextOrLanguageIsAnErrorAfterTheCancelRun) {
    install_fake_speech();
    EXPECT_FALSE(tts_speak(std::string("a\0b", 3), std::nullopt, std::nullopt).ok());
    EXPECT_FALSE(tts_speak("hello", std::string("f\0a", 3), std::nullopt).ok());
    // Read without waiting: the cancel run must have ended by the time tts_speak returns, and no
    // speak run may follow it.
    EXPECT_EQ(logged(), "run [-C]\nrun [-C]\n");
}

TEST_F(Speech, StopCancelsWhenTheProgramIsThere) {
    // With no program installed yet, stopping still answers null rather than an error.
    EXPECT_TRUE(tts_stop()->is_null());
    EXPECT_FALSE(fs::exists(log));
    install_fake_speech();
    EXPECT_TRUE(tts_stop()->is_null());
    EXPECT_EQ(logged(), "run [-C]\n");
}

TEST_F(Speech, OnceFoundTheProgramIsNotLookedUpAgain) {
    const fs::path lookups = scratch / "which.log";
    // The link goes first, as writing to this path could otherwise follow it to the real `which`.
    // The script then calls that one by its full path, because its own name on PATH would lead
    // back to itself.
    fs::remove(bin / "which");
    write_script(bin / "which",
                 "echo \"$@\" >> '" + lookups.string() + "'\nexec /usr/bin/which \"$@\"\n");
    install_fake_speech();
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(error_of_speak(), "ok");
        EXPECT_TRUE(tts_stop()->is_null());
    }
    // At most the first call looked (an earlier test may have found it already).
    EXPECT_LE(read_file(lookups).size(), std::string("spd-say\n").size());
    // Removed since: the answer is the one for a missing program again.
    fs::remove(bin / "spd-say");
    // Asked twice to show that the miss is not reported just once.
    EXPECT_EQ(error_of_speak(), "no tts backend");
    EXPECT_EQ(error_of_speak(), "no tts backend");
}

// The one test of the process-wide cache: the first answer holds, while speak probes afresh.
TEST_F(Speech, WithoutTheProgramAvailabilityStaysFalseForTheProcess) {
    EXPECT_EQ(error_of_speak(), "no tts backend");
    // Looking for the program comes first: a blank text does not make it there.
    EXPECT_EQ(tts_speak(" \n ", std::nullopt, std::nullopt).error(), "no tts backend");
    EXPECT_EQ(*tts_available(), false);
    // The program arrives after the first answer: tts_available keeps its false while tts_speak
    // finds it. Another test asking tts_available in this process would share that first answer.
    install_fake_speech();
    EXPECT_EQ(*tts_available(), false);
    EXPECT_EQ(error_of_speak(), "ok");
}

TEST(SpeechQueue, JobsRunOneAfterAnotherInOrderOffTheCallingThread) {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> ran;
    bool on_caller = false;
    const auto caller = std::this_thread::get_id();
    auto job = [&](int n, std::chrono::milliseconds pause) {
        return [&, n, pause] {
            std::this_thread::sleep_for(pause);  // later jobs queue up meanwhile
            std::lock_guard lock(mutex);
            ran.push_back(n);
            on_caller = on_caller || std::this_thread::get_id() == caller;
            // Notified with the mutex still held: the test cannot resume, and so cannot destroy
            // the condition variable, until the job has let go.
            changed.notify_all();
        };
    };
    post_speech_job(job(0, std::chrono::milliseconds(100)));
    // A job that throws must not stop the ones behind it.
    post_speech_job([] { throw std::runtime_error("a failing job"); });
    // The pauses shrink from 19 ms to 0, so jobs run side by side would finish out of order.
    for (int n = 1; n <= 20; ++n) post_speech_job(job(n, std::chrono::milliseconds(20 - n)));
    std::unique_lock lock(mutex);
    // 21 entries are job 0 and jobs 1 to 20; the throwing job adds none. The lock is held again
    // after the wait, so the checks below read the shared values under it.
    changed.wait_for(lock, std::chrono::seconds(10), [&] { return ran.size() == 21; });
    std::vector<int> in_order(21);
    for (int n = 0; n <= 20; ++n) in_order[n] = n;
    EXPECT_EQ(ran, in_order);
    EXPECT_FALSE(on_caller);
}

}  // namespace
}  // namespace ovrin::app
