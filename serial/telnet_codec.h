#pragma once
// The Telnet side of a network port in RFC 2217 mode, over plain bytes: no socket, so a test feeds it
// what a server would send and reads what it would answer.
//
// The client (this tool) offers BINARY and SUPPRESS-GO-AHEAD both ways, so that every byte passes as it
// is (no CR NUL rule, no go-ahead), and COM-PORT-OPTION on its own side, through which it sets the
// server's UART to 115200 baud, 8 data bits, no parity, 1 stop bit and no flow control. Options the
// server offers beyond those are refused (ECHO, and anything else), each once. In the data, the byte
// 255 (IAC) is sent doubled and a doubled one received is one data byte. Sub-negotiations the server
// sends on its own (modem-state notices) are read and ignored.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace serial::telnet {

inline constexpr unsigned char IAC = 255;
inline constexpr unsigned char DONT = 254;
inline constexpr unsigned char DO = 253;
inline constexpr unsigned char WONT = 252;
inline constexpr unsigned char WILL = 251;
inline constexpr unsigned char SB = 250;
inline constexpr unsigned char SE = 240;

inline constexpr unsigned char OPT_BINARY = 0;
inline constexpr unsigned char OPT_SGA = 3;
inline constexpr unsigned char OPT_COM_PORT = 44;

// COM-PORT-OPTION commands, client to server; the server answers each with the command plus
// SERVER_OFFSET and the value it has set.
inline constexpr unsigned char SET_BAUDRATE = 1;
inline constexpr unsigned char SET_DATASIZE = 2;
inline constexpr unsigned char SET_PARITY = 3;
inline constexpr unsigned char SET_STOPSIZE = 4;
inline constexpr unsigned char SET_CONTROL = 5;
inline constexpr unsigned char PURGE_DATA = 12;
inline constexpr unsigned char SERVER_OFFSET = 100;

inline constexpr std::uint32_t BAUD_RATE = 115200;
inline constexpr unsigned char DATASIZE_8 = 8;
inline constexpr unsigned char PARITY_NONE = 1;
inline constexpr unsigned char STOPSIZE_1 = 1;
inline constexpr unsigned char CONTROL_NO_FLOW = 1;
inline constexpr unsigned char PURGE_TRANSMIT = 2;  // the server's buffer towards its serial port

class Codec {
  public:
    enum class ComPort { Asked, Accepted, Refused };
    enum class Settings { Pending, Confirmed, Refused };

    // What the client sends first: its offers of the options it needs.
    std::string opening();
    // The line settings, to be sent once the server has accepted COM-PORT-OPTION.
    std::string lineSettings();
    // Asks the server to drop what it holds for its serial port and has not sent yet.
    static std::string purgeOutput();

    // Data bytes with every IAC doubled, appended to `wire`.
    static void encode(const char* data, std::size_t size, std::string& wire);

    // Takes `size` bytes from the server and writes the data bytes among them to `out` (which may be
    // `in` itself: never more bytes than came). Answers to negotiation go to `replies`. Commands split
    // across calls are put together. Returns the number of data bytes.
    std::size_t decode(const unsigned char* in, std::size_t size, unsigned char* out, std::string& replies);

    ComPort comPort() const { return m_comPort; }
    // Every setting sent has been answered (Confirmed), or one was answered with another value than
    // asked, or COM-PORT-OPTION was refused (Refused).
    Settings settings() const;

  private:
    enum class State { Data, Iac, Option, Sub, SubIac };
    void option(unsigned char verb, unsigned char opt, std::string& replies);
    void subnegotiation();
    void reply(unsigned char verb, unsigned char opt, std::string& replies);

    State m_state = State::Data;
    unsigned char m_verb = 0;
    std::string m_sub;  // the sub-negotiation being read, after SB
    ComPort m_comPort = ComPort::Asked;
    // What this side has said of each option, so that each answer is given once: a peer that repeats
    // an offer gets no answer loop.
    std::array<unsigned char, 256> m_saidLocal{};   // WILL or WONT last sent
    std::array<unsigned char, 256> m_saidRemote{};  // DO or DONT last sent
    // The settings sent (command index 1..5) and what the server answered.
    std::array<std::uint32_t, 6> m_asked{};
    std::array<bool, 6> m_answered{};
    bool m_settingsSent = false;
    bool m_settingsRefused = false;
};

}  // namespace serial::telnet
