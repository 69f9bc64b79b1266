// Widths and texts of the numbers in command lines, and the parsers of the controller's replies.
#include "control/replies.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>

#include "control/link.h"

namespace {

// The width is that of the number once rounded to three decimals, sign included: 9.9996 becomes
// 10.000 and takes 6 characters, not 5. A negative value that rounds to zero keeps its sign, so
// -0.0004 gives -0.000, also 6 characters.
TEST(Iformat, CountsTheCharactersOfThreeDecimals) {
    struct Case {
        float x;
        int width;
        const char* text;
    };
    const Case cases[] = {
        {0.0F, 5, "0.000"},         {0.5F, 5, "0.500"},          {-0.5F, 6, "-0.500"},
        {12.3456F, 6, "12.346"},    {9.9996F, 6, "10.000"},      {-0.0004F, 6, "-0.000"},
        {999.9996F, 8, "1000.000"}, {360.0F, 7, "360.000"},      {12.345F, 6, "12.345"},
        {-179.9F, 8, "-179.900"},   {1.0e6F, 11, "1000000.000"}, {-99.9999F, 8, "-100.000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        // Both functions are tested on one row, so the width counted and the text made cannot
        // drift apart unnoticed.
        EXPECT_EQ(control::IFORMAT(c.x), c.width);
        EXPECT_EQ(control::position_field(c.x), c.text);
    }
}

TEST(Iformat, HugeValuesGiveTheirFullWidthWithoutOverflow) {
    // 31 digits, the point and three decimals make 35; -3.0e38 has 39 digits and a sign, which
    // makes 44. Neither value fits a 64-bit integer, so counting digits by way of one would
    // overflow.
    EXPECT_EQ(control::IFORMAT(1.0e30F), 35);
    EXPECT_EQ(control::position_field(1.0e30F).size(), 35U);
    EXPECT_EQ(control::IFORMAT(-3.0e38F), 44);
}

TEST(Jformat, CountsDigitsAndSign) {
    // The lowest int is written as a difference because 2147483648 does not fit an int. Its 10
    // digits and the sign give 11; zero still takes one character.
    const std::array<std::array<int, 2>, 7> cases{
        {{0, 0}, {-5, 2}, {100, 3}, {500, 3}, {12, 2}, {-2147483647 - 1, 11}, {2147483647, 10}}};
    for (const auto& [i, width] : cases) {
        SCOPED_TRACE(i);
        EXPECT_EQ(control::JFORMAT(i), width);
    }
    EXPECT_EQ(control::integer_field(0), "0");
    EXPECT_EQ(control::integer_field(500), "500");
}

TEST(TimeField, OneDecimalInTheWidthLessTwo) {
    EXPECT_EQ(control::time_field(5.0F), "5.0");
    EXPECT_EQ(control::time_field(0.5F), "0.5");
    EXPECT_EQ(control::time_field(200.0F), "200.0");
}

TEST(DecodePositions, ReadsEachColonAndPointPairInTurn) {
    struct Case {
        const char* reply;
        int motors;
        int status;
        // Pairs read before the decoding stopped; the values after them are not compared.
        int decoded;
        std::array<float, 4> values;
    };
    // The eight characters of a field start right after its colon and include blanks: in the third
    // row three blanks and 123.4 fill them, 567 is dropped, and the next pair is still found at
    // its own colon.
    const Case cases[] = {
        {":12.345:-0.500:360.000:1.000", 4, 0, 4, {12.345F, -0.5F, 360.0F, 1.0F}},
        {":  12.000:   0.000:  90.000: -45.250", 4, 0, 4, {12.0F, 0.0F, 90.0F, -45.25F}},
        // A field longer than eight characters is cut to its first eight.
        {":   123.4567:1.000", 2, 0, 2, {123.4F, 1.0F, 0, 0}},
        // Fewer pairs than motors: a decode error after the pairs there are.
        {":1.000:2.000:3.000", 4, 1, 3, {1.0F, 2.0F, 3.0F, 0}},
        {"garbage", 4, 1, 0, {}},
        {":abc.def", 1, 1, 0, {}},
        // A point before the colon.
        {"1.5:2", 1, 1, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        std::string reply = c.reply;
        // Blanks up to 255 characters follow the text, so a missing pair meets blanks and not the
        // end of the string.
        reply.resize(255, ' ');
        const control::PositionReply p = control::decode_positions(reply, c.motors);
        EXPECT_EQ(p.status, c.status);
        EXPECT_EQ(p.decoded, c.decoded);
        for (int m = 0; m < c.decoded; ++m) EXPECT_FLOAT_EQ(p.positions[m], c.values[m]);
        // The caller's reply is left as it was; the pairs read are blanked in the copy scanned.
        EXPECT_EQ(reply.substr(0, std::string(c.reply).size()), c.reply);
        // One colon disappears for each pair decoded: three pairs asked for as four leave none,
        // while :abc.def, which decodes nothing, keeps its one.
        EXPECT_EQ(std::count(p.scanned.begin(), p.scanned.end(), ':'),
                  std::count(reply.begin(), reply.end(), ':') - c.decoded);
    }
}

TEST(DecodePositions, AFirstColonBeyondColumn95IsAnError) {
    // Columns count from 1: 95 blanks put the colon in column 96, one too far, and the 94 blanks
    // below put it in column 95, the last one accepted.
    std::string reply = std::string(95, ' ') + ":1.000";
    reply.resize(255, ' ');
    EXPECT_EQ(control::decode_positions(reply, 1).status, 1);
    reply = std::string(94, ' ') + ":1.000";
    reply.resize(255, ' ');
    const control::PositionReply p = control::decode_positions(reply, 1);
    EXPECT_EQ(p.status, 0);
    EXPECT_FLOAT_EQ(p.positions[0], 1.0F);
}

TEST(DecodeStatus, IdleBusyLimitAndErrors) {
    struct Case {
        const char* reply;
        int n;
        int result;
        // Counted from 1; 0 means that no motor is at a limit.
        int limit_motor;
    };
    // The results agree with a test of bits: 3 and 129 are odd like 1 and idle, 0 and 2 are even
    // and busy, and 4 or 8 means a limit. 9 is 8 + 1, odd and yet a limit, so the limit has to be
    // tested before idle.
    const Case cases[] = {
        {":1;:1;:1;:1;", 4, control::STATUS_IDLE, 0},
        {":3;:129;:1;:1;", 4, control::STATUS_IDLE, 0},
        {":1;:0;:1;:1;", 4, control::STATUS_BUSY, 0},
        {":1;:2;:1;:1;", 4, control::STATUS_BUSY, 0},
        {":1;:9;:1;:1;", 4, control::STATUS_LIMIT, 2},
        {":4;:x;", 2, control::STATUS_LIMIT, 1},  // later motors are not decoded
        {":1;:1;:1;:8;", 4, control::STATUS_LIMIT, 4},
        {":1;:1;:1;", 4, control::STATUS_DECODE_ERROR, 0},
        {":1;:a;:1;:1;", 4, control::STATUS_DECODE_ERROR, 0},
        {";1:", 1, control::STATUS_DECODE_ERROR, 0},
        {"", 1, control::STATUS_DECODE_ERROR, 0},
        {": 1 ;", 1, control::STATUS_IDLE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        std::string reply = c.reply;
        reply.resize(255, ' ');
        const control::StatusReply s = control::decode_status(reply, c.n);
        EXPECT_EQ(s.status, c.result);
        EXPECT_EQ(s.limit_motor, c.limit_motor);
    }
}

TEST(DecodeStatus, AColonBeyondColumn98OrASemicolonBeyond100IsAnError) {
    // The colon stands in column 99 here. With 96 blanks it moves to column 97 and the semicolon
    // to 99, both within their bounds.
    std::string reply = std::string(98, ' ') + ":1;";
    EXPECT_EQ(control::decode_status(reply, 1).status, control::STATUS_DECODE_ERROR);
    reply = std::string(96, ' ') + ":1;";
    EXPECT_EQ(control::decode_status(reply, 1).status, control::STATUS_IDLE);
    // The colon in column 91 is in range, so the semicolon alone causes this error.
    reply = std::string(90, ' ') + ":1" + std::string(9, ' ') + ";";  // ";" in column 102
    EXPECT_EQ(control::decode_status(reply, 1).status, control::STATUS_DECODE_ERROR);
}

// For a valid digit the result is the digit itself, so the codes for bad replies must differ from
// 0 and 1. These replies are not padded, since their length counts: 01 is refused though it reads
// as 1.
TEST(DecodeShutter, OneDigitZeroOrOne) {
    struct Case {
        const char* reply;
        int result;
        int value;
    };
    const Case cases[] = {
        {"0", 0, 0},
        {"1", 1, 1},
        {"", control::SHUTTER_EMPTY, 0},
        {"01", control::SHUTTER_STRING, 0},
        {"2", control::SHUTTER_OTHER, 2},
        {"x", control::SHUTTER_STRING, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        int value = 0;
        EXPECT_EQ(control::decode_shutter(c.reply, value), c.result);
        // The digit is compared just for this result, where the result code does not tell which
        // digit came.
        if (c.result == control::SHUTTER_OTHER) {
            EXPECT_EQ(value, c.value);
        }
    }
}

}  // namespace
