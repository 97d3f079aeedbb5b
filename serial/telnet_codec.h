#pragma once
// The Telnet side of a network port in RFC 2217 mode, over plain bytes: no socket, so a test feeds it
// what a server would send and reads what it would answer.
//
// The client (this tool) offers BINARY and SUPPRESS-GO-AHEAD both ways, so that every byte passes as it
// is (no go-ahead), and COM-PORT-OPTION on its own side, through which it sets the server's UART to
// 115200 baud, 8 data bits, no parity, 1 stop bit and no flow control, and its modem lines as a local
// open leaves them (DTR on, RTS off). The options are negotiated as RFC 1143 has it: a request for the
// state an option is in already is not answered (no answer loop), and every request to switch on an
// option this side does not take is refused, each time it comes (a server that asks DO TIMING-MARK as a
// liveness check waits for every answer). In the data, the byte 255 (IAC) is sent doubled and a doubled
// one received is one data byte; while the server's BINARY is off, it sends a lone CR as CR NUL, and the
// NUL is dropped. Sub-negotiations the server sends on its own (modem-state notices) are read and
// ignored; one cut short by another command ends there, and the command counts.
//
// A server's byte stream is outside input: any bytes, split anywhere, give data bytes and answers and
// never more state than the few fields below.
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

inline constexpr unsigned char CR = 0x0D;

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
// SET-CONTROL values: flow control (outbound or both ways), and the modem lines.
inline constexpr unsigned char CONTROL_NO_FLOW = 1;
inline constexpr unsigned char CONTROL_DTR_ON = 8;
inline constexpr unsigned char CONTROL_RTS_OFF = 12;
// PURGE-DATA values: what the server holds from its serial port for the client (receive), and what it
// holds from the client for its serial port (transmit).
inline constexpr unsigned char PURGE_RECEIVE = 1;
inline constexpr unsigned char PURGE_TRANSMIT = 2;

// Answers to the server's negotiation wait here until the socket takes them; a server that keeps asking
// without reading gets no more answers once this many bytes wait.
inline constexpr std::size_t REPLY_BACKLOG_MAX_BYTES = 1024;

class Codec {
  public:
    enum class ComPort { Asked, Accepted, Refused };
    enum class Settings { Pending, Confirmed, Refused };

    // What the client sends first: its offers of the options it needs.
    std::string opening();
    // The line settings and the modem lines, to be sent once the server has accepted COM-PORT-OPTION.
    std::string lineSettings();
    // Asks the server to drop what it holds from its serial port and has not sent yet (before the open,
    // nothing that came is a reply), and notes that the answer is awaited.
    std::string purgeInput();

    // Data bytes with every IAC doubled, appended to `wire`.
    static void encode(const char* data, std::size_t size, std::string& wire);

    // Takes `size` bytes from the server and writes the data bytes among them to `out` (which may be
    // `in` itself: never more bytes than came). Answers to negotiation go to `replies`. Commands split
    // across calls are put together. Returns the number of data bytes.
    std::size_t decode(const unsigned char* in, std::size_t size, unsigned char* out, std::string& replies);

    ComPort comPort() const;
    // The baud rate, data size, parity and stop size have each been answered with the value asked
    // (Confirmed); or one of them, or the flow control, was answered with another value, or
    // COM-PORT-OPTION was refused (Refused). The flow control's answer is not required: some servers
    // never give it.
    Settings settings() const;
    // The flow control's answer came (with the value asked, unless settings() is Refused).
    bool flowControlAnswered() const { return m_flowAnswered; }
    // The answer to purgeInput() came.
    bool purgeAnswered() const { return m_purgeAnswered; }
    // The server has sent a Telnet command (it speaks Telnet, whatever it does with the options).
    bool telnetSeen() const { return m_telnetSeen; }

  private:
    enum class State { Data, Iac, Option, Sub, SubIac };
    // RFC 1143's states of one side of an option; this client never switches an option off itself.
    enum class Side : unsigned char { No, Yes, WantYes };
    void command(unsigned char c);
    void option(unsigned char verb, unsigned char opt, std::string& replies);
    void subnegotiation();
    void answer(unsigned char command, std::size_t width, std::size_t bytes);
    // False when the backlog is full: the answer is not given.
    static bool reply(unsigned char verb, unsigned char opt, std::string& replies);

    State m_state = State::Data;
    unsigned char m_verb = 0;
    bool m_afterCr = false;         // the last data byte was a CR (a NUL after it is dropped outside BINARY)
    std::string m_sub;              // the sub-negotiation being read, after SB
    std::array<Side, 256> m_us{};   // this side of each option
    std::array<Side, 256> m_him{};  // the server's side
    bool m_comPortAsked = false;
    bool m_telnetSeen = false;
    // The four settings the open requires (command index 1..4): answered, and answered as asked.
    std::array<bool, 5> m_answered{};
    bool m_settingsSent = false;
    bool m_settingsRefused = false;
    bool m_flowAnswered = false;
    bool m_purgeAsked = false;
    bool m_purgeAnswered = false;
};

}  // namespace serial::telnet
