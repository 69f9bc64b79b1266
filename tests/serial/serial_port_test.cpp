// The serial-port layer against a pseudo-terminal made by the test, playing the controller.
#include "serial/serial_port.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "support/fake_controller.h"
#include "support/shell_fixture.h"

namespace {

using testing_support::TempDir;
using testing_support::Watchdog;

// A pseudo-terminal whose slave is linked as COM1 in a temporary program directory.
class SerialPort : public ::testing::Test {
  protected:
    void SetUp() override {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(::grantpt(master), 0);
        // The slave side cannot be opened until the master has been granted and unlocked, so both
        // calls come before any connect.
        ASSERT_EQ(::unlockpt(master), 0);
        // ptsname returns a buffer that a later call may overwrite; assigning to a std::string
        // keeps a copy.
        slave = ::ptsname(master);
        // Port 1 is looked up as COM1 in the directory passed to serial_connect, so this link
        // leads the code under test to the pseudo-terminal.
        std::filesystem::create_symlink(slave, dir.path() / "COM1");
    }
    // Some tests never connect or have released the port themselves. The release then gives EBADF,
    // which is why its status is dropped.
    void TearDown() override {
        (void)serial::serial_release(1);
        ::close(master);
    }
    void connect() { ASSERT_EQ(serial::serial_connect(1, dir.dir()), 0); }
    void controller_sends(const std::string& bytes) {
        ASSERT_EQ(::write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // Takes one byte at a time so that nothing beyond n is consumed. It blocks until the bytes
    // come, and a read that fails or ends gives a short string, which the caller's comparison
    // shows.
    std::string controller_reads(std::size_t n) {
        std::string got;
        char c;
        while (got.size() < n && ::read(master, &c, 1) == 1) got += c;
        return got;
    }

    Watchdog watchdog{10};
    TempDir dir;
    int master = -1;
    std::string slave;
};

TEST_F(SerialPort, ComNIsTheLinkInTheProgramDirectoryElseTtyS) {
    EXPECT_EQ(serial::device_path(1, dir.dir()), dir.dir() + "COM1");
    // No COM3 link exists here, so the fallback applies, and it counts from zero: port 3 is ttyS2.
    EXPECT_EQ(serial::device_path(3, dir.dir()), "/dev/ttyS2");
}

// Messages name the device itself: where the link points (a relative target from the link's
// directory), else the fallback port.
TEST_F(SerialPort, TheDeviceOfComNIsTheLinksTargetElseTtyS) {
    EXPECT_EQ(serial::device_name(1, dir.dir()), slave);
    EXPECT_EQ(serial::device_name(3, dir.dir()), "/dev/ttyS2");
    // Neither "sub" nor the target exists, so the ".." has to be resolved in the text of the path
    // and not by asking the file system.
    std::filesystem::create_symlink("sub/../ttyUSB7", dir.path() / "COM2");
    EXPECT_EQ(serial::device_name(2, dir.dir()), dir.dir() + "ttyUSB7");
}

TEST_F(SerialPort, WritesBytesAsTheyAre) {
    connect();
    ASSERT_EQ(serial::serial_write_data(1, "?P;\r\n"), 0);
    ASSERT_EQ(serial::serial_write_data(1, std::string(1, '\x06')), 0);
    // Five bytes of the command and one of 0x06. Terminal output processing that turned LF into CR
    // LF would put a second CR among these six.
    EXPECT_EQ(controller_reads(6), "?P;\r\n\x06");
}

TEST_F(SerialPort, ALineEndsAtCrLfAndLeavesEveryCrAndLfOut) {
    connect();
    // Only the pair CR LF ends a line. In "ab\rc\nd\r\n" the lone CR and the lone LF are dropped
    // without ending it, which gives "abcd"; the pair straight after gives an empty line, and
    // "rest" has no end yet.
    controller_sends(":1;\r\nab\rc\nd\r\n\r\nrest");
    std::string line;
    ASSERT_EQ(serial::serial_read_line(1, line, 500), 0);
    EXPECT_EQ(line, ":1;");
    ASSERT_EQ(serial::serial_read_line(1, line, 500), 0);
    EXPECT_EQ(line, "abcd");
    ASSERT_EQ(serial::serial_read_line(1, line, 500), 0);
    EXPECT_EQ(line, "");
    // The unfinished line stays queued until its end arrives.
    EXPECT_EQ(serial::serial_read_line(1, line, 100), ETIMEDOUT);
    controller_sends("ed\r\n");
    ASSERT_EQ(serial::serial_read_line(1, line, 500), 0);
    EXPECT_EQ(line, "rested");
}

TEST_F(SerialPort, ALineLongerThan255FormsTheNextLine) {
    connect();
    // 258 characters come before the line end: the first 255 are returned as a full line without
    // waiting for it, and the remaining three form the next.
    controller_sends(std::string(255, 'a') + "bcd\r\n");
    std::string line;
    ASSERT_EQ(serial::serial_read_line(1, line, 500), 0);
    EXPECT_EQ(line, std::string(255, 'a'));
    ASSERT_EQ(serial::serial_read_line(1, line, 500), 0);
    EXPECT_EQ(line, "bcd");
}

TEST_F(SerialPort, AReplyArrivingInPiecesIsOneLine) {
    connect();
    // The second pause falls between CR and LF, so the reader has to remember a CR across separate
    // arrivals.
    std::thread pieces([this] {
        controller_sends(":12.");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        controller_sends("000\r");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        controller_sends("\n");
    });
    std::string line;
    // This must be an EXPECT: an ASSERT would leave the test before the join, and destroying a
    // joinable thread ends the whole process.
    EXPECT_EQ(serial::serial_read_line(1, line, 2000), 0);
    pieces.join();
    EXPECT_EQ(line, ":12.000");
}

TEST_F(SerialPort, ASilentLineTimesOutWithinItsBound) {
    connect();
    std::string line;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(serial::serial_read_line(1, line, 200), ETIMEDOUT);
    const auto waited = std::chrono::steady_clock::now() - start;
    // The lower limit lies 10 ms under the 200 ms asked for, to allow for timer rounding; the
    // upper one is wide enough for a busy machine.
    EXPECT_GE(waited, std::chrono::milliseconds(190));
    EXPECT_LT(waited, std::chrono::milliseconds(1500));
}

TEST_F(SerialPort, AHungUpLineFailsAtOnce) {
    connect();
    ::close(master);
    master = ::open("/dev/null", O_RDONLY);  // for TearDown
    std::string line;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_NE(serial::serial_read_line(1, line, 5000), 0);
    // The read was allowed 5000 ms, so an answer within 1000 ms shows that the hang-up was noticed
    // and the wait was not simply run out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
}

TEST_F(SerialPort, DrainDiscardsWhatArrivesUntilTheLineIsQuiet) {
    connect();
    controller_sends("stale\r\n");
    std::thread late([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        controller_sends("late\r\n");
    });
    // "stale" is already queued and "late" comes about 40 ms after the thread starts, while the
    // drain is still watching the line. Both must be gone, or the read below would return one of
    // them in place of "fresh".
    ASSERT_EQ(serial::serial_drain(1, 100, 100, 1000), 0);
    late.join();
    controller_sends("fresh\r\n");
    std::string line;
    ASSERT_EQ(serial::serial_read_line(1, line, 500), 0);
    EXPECT_EQ(line, "fresh");
}

TEST_F(SerialPort, StateIsSetAndReadBack) {
    connect();
    // A pseudo-terminal keeps the speed and the stop bits; parity and data bits stay none and 8.
    for (const serial::PortState s :
         {serial::PortState{9600, 0, 8, 0}, {19200, 0, 8, 0}, {4800, 0, 8, 2}}) {
        SCOPED_TRACE(s.baud);
        ASSERT_EQ(serial::serial_set_state(1, s), 0);
        serial::PortState got;
        ASSERT_EQ(serial::serial_get_state(1, got), 0);
        EXPECT_EQ(got, s);
    }
    EXPECT_EQ(serial::serial_set_state(1, {12345, 0, 8, 0}), EINVAL);
    // Setting reports success although the pseudo-terminal does not keep this parity and data
    // length, so only reading the state back reveals the difference.
    ASSERT_EQ(serial::serial_set_state(1, {9600, 2, 7, 0}), 0);
    serial::PortState got;
    ASSERT_EQ(serial::serial_get_state(1, got), 0);
    EXPECT_NE(got, (serial::PortState{9600, 2, 7, 0}));  // what the link's read-back check catches
    ASSERT_EQ(serial::serial_set_timeouts(1, 100, 0, 1000), 0);
    std::string report;
    ASSERT_EQ(serial::serial_show_state(1, 901, report), 0);
    EXPECT_NE(report.find("read interval  100 ms"), std::string::npos) << report;
}

TEST_F(SerialPort, APortHeldByAnotherProgramGivesFive) {
    const int other = ::open(slave.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(other, 0);
    // flock locks belong to the open file description, so this second open in the same process
    // conflicts with the port's own just as another program's would.
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(serial::serial_connect(1, dir.dir()), serial::STATUS_IN_USE);
    ::close(other);
    EXPECT_EQ(serial::serial_connect(1, dir.dir()), 0);
    // The port is now held by the connect above, and a second connect is refused with the same
    // status as a foreign lock.
    EXPECT_EQ(serial::serial_connect(1, dir.dir()), serial::STATUS_IN_USE);
}

TEST_F(SerialPort, AMissingDeviceOrOneThatIsNoTerminalIsRefused) {
    std::filesystem::remove(dir.path() / "COM1");
    // The link is there but its target is not, so the open itself fails with ENOENT and the ttyS
    // fallback is not tried.
    std::filesystem::create_symlink(dir.path() / "nothing", dir.path() / "COM1");
    EXPECT_EQ(serial::serial_connect(1, dir.dir()), ENOENT);
    dir.write("plain", "not a terminal");
    std::filesystem::remove(dir.path() / "COM1");
    std::filesystem::create_symlink(dir.path() / "plain", dir.path() / "COM1");
    // A plain file opens without trouble; it is refused because it does not answer as a terminal.
    EXPECT_EQ(serial::serial_connect(1, dir.dir()), ENOTTY);
}

TEST_F(SerialPort, ReleaseClosesAndAPortNeverOpenedGivesEbadf) {
    EXPECT_EQ(serial::serial_release(1), EBADF);
    std::string line;
    EXPECT_EQ(serial::serial_read_line(1, line, 10), EBADF);
    EXPECT_EQ(serial::serial_write_data(1, "x"), EBADF);
    connect();
    EXPECT_EQ(serial::serial_release(1), 0);
    EXPECT_EQ(serial::serial_release(1), EBADF);
}

}  // namespace
