// The simulator's end of the serial line: a pseudo-terminal whose slave the program opens
// through a symbolic link, read and written line by line, with a transcript of the traffic.
#pragma once

#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

class Wire {
  public:
    Wire() = default;
    ~Wire();
    Wire(const Wire&) = delete;
    Wire& operator=(const Wire&) = delete;

    // Opens a raw pseudo-terminal and points `link` at its slave; false with a message.
    bool open(const std::string& link, std::string& error);
    const std::string& slave() const { return slave_; }

    // Waits up to `ms` milliseconds for input; the complete lines received (CR and LF removed).
    std::vector<std::string> receive(int ms);
    // The program has closed the port after it first spoke.
    bool hung_up() const { return hung_up_; }

    // Sends one line and CR LF; `split` sends it in two pieces with a pause between.
    void send(std::string_view line, bool split = false);

  private:
    void write_all(std::string_view bytes);

    int master_ = -1;
    int slave_hold_ = -1;  // held open until the program speaks, so no hang-up is seen before
    std::string slave_;
    std::string link_;
    std::string pending_;
    bool hung_up_ = false;
};

// The transcript file: "> " and a received line, "< " and a sent line, and HARD LIMIT records.
class Transcript {
  public:
    explicit Transcript(const std::string& path);
    void received(std::string_view line);
    void sent(std::string_view line);
    void note(std::string_view line);

  private:
    std::ofstream file_;
};

}  // namespace sim
