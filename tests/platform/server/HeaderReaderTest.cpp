// The end of a request header found in pieces as they arrive, under a cap checked first.
#include "platform/server/HeaderReader.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using platform::server::HeaderReader;
using State = HeaderReader::State;

TEST(HeaderReader, FindsTheEndAcrossReadsAndRefusesAHeaderPastTheCap) {
    const struct {
        std::vector<std::string> pieces;
        size_t cap;
        State state; // after the last piece
        size_t end;
    } cases[] = {
        {{"GET / HTTP/1.1\r\n\r\n"}, 64, State::Complete, 18},
        {{"GET / HTTP/1.1\r", "\n", "\r", "\nGET"}, 64, State::Complete, 18}, // a blank line split every way
        {{"GET / HTTP/1.1\r\n", "\r\n"}, 64, State::Complete, 18},
        {{"GET / HTTP/1.1\r\n\r", "x\r\n\r\n"}, 64, State::Complete, 22},
        {{"\r\r\r\r", "\r\r\n\r", "\n"}, 64, State::Complete, 9},
        {{"GET / HTTP/1.1\r\n"}, 64, State::Partial, 0},
        {{"GET / HTTP/1.1\r\n\r\n"}, 18, State::Complete, 18}, // the cap exactly
        {{"GET / HTTP/1.1\r\n\r\n"}, 17, State::TooLarge, 0},  // its end in the read that crosses the cap
        {{"GET / HTTP/1.1\r\n", "\r\n"}, 17, State::TooLarge, 0},
        {{"GET / HTTP/1.1\r\nX: y"}, 17, State::TooLarge, 0},
    };
    for (const auto& c : cases) {
        HeaderReader reader(c.cap);
        std::string input;
        State state = State::Partial;
        for (const std::string& p : c.pieces) {
            input += p;
            state = reader.advance(input);
        }
        EXPECT_EQ(state, c.state) << input;
        if (state == State::Complete) {
            EXPECT_EQ(reader.end(), c.end) << input;
        }
    }
}

TEST(HeaderReader, LooksAtEachByteOnceHoweverItIsSliced) {
    // 60,000 carriage returns a byte at a time, then the end: every read searched alone, with the
    // three bytes before it.
    HeaderReader reader(64 * 1024);
    std::string input;
    size_t reads = 0;
    for (; input.size() < 60000; ++reads) {
        input += '\r';
        ASSERT_EQ(reader.advance(input), State::Partial);
    }
    input += "\n\r\n";
    ++reads;
    ASSERT_EQ(reader.advance(input), State::Complete);
    EXPECT_EQ(reader.end(), input.size());
    EXPECT_LE(reader.scanned(), input.size() + 3 * reads);

    // The next request on the connection is read from its own start.
    input = "GET / HTTP/1.1\r\n\r\nGET /next HTTP/1.1\r\n\r\n";
    HeaderReader pipelined(64 * 1024);
    ASSERT_EQ(pipelined.advance(input), State::Complete);
    input.erase(0, pipelined.end());
    pipelined.reset();
    ASSERT_EQ(pipelined.advance(input), State::Complete);
    EXPECT_EQ(input.substr(0, pipelined.end()), "GET /next HTTP/1.1\r\n\r\n");
}
