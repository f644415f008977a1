// The driver's line reader: lines in order, an over-long line dropped without keeping it.
#include "engine/app/stdin_lines.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>

namespace ct {
namespace {

// Feeds `data` into a pipe and closes it; returns every line the reader hands over.
std::vector<StdinLines::Line> readAll(const std::string& data, std::size_t maxLineBytes) {
    // fds[0] is the read end handed to the reader, fds[1] the write end that the writer thread
    // fills and closes.
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    StdinLines lines(fds[0], maxLineBytes);
    // Writing needs its own thread: a pipe holds only a limited amount, so a 3 MiB write would
    // block forever if the same thread had to read it afterwards.
    std::thread writer([&] {
        // write() may take only part of the data, so the loop goes on from the bytes already
        // accepted.
        for (std::size_t done = 0; done < data.size();) {
            ssize_t n = ::write(fds[1], data.data() + done, data.size() - done);
            if (n <= 0) break;
            done += std::size_t(n);
        }
        ::close(fds[1]);
    });
    std::vector<StdinLines::Line> out;
    // Popping until empty after each wait collects the lines that came in together with the end of
    // input before ended() is asked again.
    while (!lines.ended()) {
        lines.waitForInput(std::chrono::milliseconds(100));
        while (auto line = lines.pop()) out.push_back(*line);
    }
    writer.join();
    ::close(fds[0]);
    return out;
}

TEST(StdinLines, HandsOverLinesInOrderWithoutTheirNewlineOrCarriageReturn) {
    auto lines = readAll("one\r\ntwo\n\nlast without newline", 100);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].text, "one");
    EXPECT_EQ(lines[1].text, "two");
    EXPECT_EQ(lines[2].text, "");
    EXPECT_EQ(lines[3].text, "last without newline");
    for (const auto& l : lines) EXPECT_EQ(l.droppedBytes, 0u);
}

TEST(StdinLines, ALineOverTheLimitIsDroppedUpToItsNewlineAndTheNextLineIsKept) {
    const std::string huge(3 << 20, '[');  // 3 MiB, read in many chunks
    // With a limit of 1000, both the 3145728-byte line and the unfinished 2000-byte one are too
    // long. Each still yields an entry, with empty text and a byte count that leaves out the
    // newline.
    auto lines = readAll("first\n" + huge + "\nafter\n" + std::string(2000, 'x'), 1000);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].text, "first");
    EXPECT_EQ(lines[1].droppedBytes, huge.size());
    EXPECT_TRUE(lines[1].text.empty());
    EXPECT_EQ(lines[2].text, "after");
    EXPECT_EQ(lines[3].droppedBytes, 2000u) << "an over-long last line without a newline too";
}

TEST(StdinLines, NulBytesStayInTheirLine) {
    // The explicit length 6 is needed because a string built from the bare literal would end at
    // the NUL.
    auto lines = readAll(std::string("a\0b\nc\n", 6), 100);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, std::string("a\0b", 3));
    EXPECT_EQ(lines[1].text, "c");
}

}  // namespace
}  // namespace ct
