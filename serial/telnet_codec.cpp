#include "serial/telnet_codec.h"

namespace serial::telnet {
namespace {

// A sub-negotiation longer than any this client understands is read to its end but not kept.
constexpr std::size_t SUB_MAX_BYTES = 64;

// The widths of the settings' values: four bytes for the baud rate, one for the others. Some servers
// pad their answers with NUL bytes; what follows the width is not read.
constexpr std::size_t BAUD_RATE_BYTES = 4;
constexpr std::size_t SETTING_BYTES = 1;

bool wantedBothWays(unsigned char opt) {
    return opt == OPT_BINARY || opt == OPT_SGA;
}

bool wantedLocally(unsigned char opt) {
    return wantedBothWays(opt) || opt == OPT_COM_PORT;
}

// A SET-CONTROL value that sets or reports the flow control of the outbound direction (or both ways):
// the one answer among the control answers that is checked. The others (DTR, RTS, inbound flow, BREAK)
// are taken as the server gives them: a server without modem lines may answer anything or nothing.
bool isOutboundFlowValue(std::uint32_t value) {
    return value == 1 || value == 2 || value == 3 || value == 17 || value == 19;
}

void appendSub(std::string& wire, unsigned char command, std::uint32_t value, std::size_t bytes) {
    wire += static_cast<char>(IAC);
    wire += static_cast<char>(SB);
    wire += static_cast<char>(OPT_COM_PORT);
    wire += static_cast<char>(command);
    for (std::size_t i = bytes; i-- > 0;) {
        const auto byte = static_cast<unsigned char>((value >> (8 * i)) & 0xFF);
        wire += static_cast<char>(byte);
        if (byte == IAC)
            wire += static_cast<char>(IAC);
    }
    wire += static_cast<char>(IAC);
    wire += static_cast<char>(SE);
}

struct Setting {
    unsigned char command;
    std::uint32_t value;
    std::size_t bytes;
};

// In the order RFC 2217 recommends, then the flow control before the modem lines: RTS can be set only
// once hardware flow control is off.
constexpr Setting SETTINGS[] = {
    {SET_BAUDRATE, BAUD_RATE, BAUD_RATE_BYTES},    {SET_DATASIZE, DATASIZE_8, SETTING_BYTES},
    {SET_PARITY, PARITY_NONE, SETTING_BYTES},      {SET_STOPSIZE, STOPSIZE_1, SETTING_BYTES},
    {SET_CONTROL, CONTROL_NO_FLOW, SETTING_BYTES}, {SET_CONTROL, CONTROL_DTR_ON, SETTING_BYTES},
    {SET_CONTROL, CONTROL_RTS_OFF, SETTING_BYTES},
};

}  // namespace

std::string Codec::opening() {
    std::string wire;
    for (const unsigned char opt : {OPT_BINARY, OPT_SGA}) {
        m_us[opt] = Side::WantYes;
        reply(WILL, opt, wire);
        m_him[opt] = Side::WantYes;
        reply(DO, opt, wire);
    }
    m_us[OPT_COM_PORT] = Side::WantYes;
    m_comPortAsked = true;
    reply(WILL, OPT_COM_PORT, wire);
    return wire;
}

std::string Codec::lineSettings() {
    std::string wire;
    for (const Setting& s : SETTINGS) appendSub(wire, s.command, s.value, s.bytes);
    m_answered = {};
    m_flowAnswered = false;
    m_settingsSent = true;
    return wire;
}

std::string Codec::purgeInput() {
    std::string wire;
    appendSub(wire, PURGE_DATA, PURGE_RECEIVE, SETTING_BYTES);
    m_purgeAsked = true;
    m_purgeAnswered = false;
    return wire;
}

void Codec::encode(const char* data, std::size_t size, std::string& wire) {
    for (std::size_t i = 0; i < size; ++i) {
        wire += data[i];
        if (static_cast<unsigned char>(data[i]) == IAC)
            wire += data[i];
    }
}

Codec::ComPort Codec::comPort() const {
    switch (m_us[OPT_COM_PORT]) {
        case Side::Yes:
            return ComPort::Accepted;
        case Side::WantYes:
            return ComPort::Asked;
        case Side::No:
            break;
    }
    return m_comPortAsked ? ComPort::Refused : ComPort::Asked;
}

Codec::Settings Codec::settings() const {
    if (comPort() == ComPort::Refused || m_settingsRefused)
        return Settings::Refused;
    if (!m_settingsSent)
        return Settings::Pending;
    for (unsigned char c = SET_BAUDRATE; c <= SET_STOPSIZE; ++c) {
        if (!m_answered[c])
            return Settings::Pending;
    }
    return Settings::Confirmed;
}

std::size_t Codec::decode(const unsigned char* in, std::size_t size, unsigned char* out,
                          std::string& replies) {
    std::size_t data = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const unsigned char c = in[i];
        switch (m_state) {
            case State::Data:
                if (c == IAC) {
                    m_state = State::Iac;
                    break;
                }
                // RFC 854: outside BINARY a lone CR travels as CR NUL.
                if (c == 0 && m_afterCr && m_him[OPT_BINARY] != Side::Yes) {
                    m_afterCr = false;
                    break;
                }
                m_afterCr = c == CR;
                out[data++] = c;
                break;
            case State::Iac:
                if (c == IAC) {
                    m_afterCr = false;
                    out[data++] = c;
                    m_state = State::Data;
                } else {
                    command(c);
                }
                break;
            case State::Option:
                option(m_verb, c, replies);
                m_state = State::Data;
                break;
            case State::Sub:
                if (c == IAC)
                    m_state = State::SubIac;
                else if (m_sub.size() < SUB_MAX_BYTES)
                    m_sub += static_cast<char>(c);
                break;
            case State::SubIac:
                if (c == SE) {
                    subnegotiation();
                    m_state = State::Data;
                } else if (c == IAC) {
                    // IAC IAC inside is one 255.
                    if (m_sub.size() < SUB_MAX_BYTES)
                        m_sub += static_cast<char>(c);
                    m_state = State::Sub;
                } else {
                    // A sub-negotiation cut short by another command: it is not read, the command is.
                    command(c);
                }
                break;
        }
    }
    return data;
}

// The byte after an IAC that is neither a second IAC nor, inside a sub-negotiation, its SE.
void Codec::command(unsigned char c) {
    m_telnetSeen = true;
    if (c == WILL || c == WONT || c == DO || c == DONT) {
        m_verb = c;
        m_state = State::Option;
    } else if (c == SB) {
        m_sub.clear();
        m_state = State::Sub;
    } else {
        m_state = State::Data;  // NOP, GA, and the other two-byte commands mean nothing here
    }
}

bool Codec::reply(unsigned char verb, unsigned char opt, std::string& replies) {
    if (replies.size() + 3 > REPLY_BACKLOG_MAX_BYTES)
        return false;
    replies += static_cast<char>(IAC);
    replies += static_cast<char>(verb);
    replies += static_cast<char>(opt);
    return true;
}

// RFC 1143 without the queue bit (this side never changes its mind): an answer only where the state
// changes, or to refuse an option that stays off.
void Codec::option(unsigned char verb, unsigned char opt, std::string& replies) {
    const bool aboutUs = verb == DO || verb == DONT;
    Side& side = aboutUs ? m_us[opt] : m_him[opt];
    const bool wanted = aboutUs ? wantedLocally(opt) : wantedBothWays(opt);
    const bool on = verb == DO || verb == WILL;
    const unsigned char agree = aboutUs ? WILL : DO;
    const unsigned char refuse = aboutUs ? WONT : DONT;
    switch (side) {
        case Side::No:
            if (!on)
                return;  // off already: no answer
            if (!wanted) {
                reply(refuse, opt, replies);  // every time: it stays off
            } else if (reply(agree, opt, replies)) {
                side = Side::Yes;
            }
            return;
        case Side::Yes:
            if (on)
                return;  // on already: no answer
            if (reply(refuse, opt, replies))
                side = Side::No;
            return;
        case Side::WantYes:
            // The answer to this side's own request: taken, or refused, without a word.
            side = on ? Side::Yes : Side::No;
            return;
    }
}

void Codec::subnegotiation() {
    if (m_sub.size() < 2 || static_cast<unsigned char>(m_sub[0]) != OPT_COM_PORT)
        return;
    const auto command = static_cast<unsigned char>(m_sub[1]);
    const std::size_t bytes = m_sub.size() - 2;
    if (command == SERVER_OFFSET + SET_BAUDRATE)
        answer(SET_BAUDRATE, BAUD_RATE_BYTES, bytes);
    else if (command > SERVER_OFFSET + SET_BAUDRATE && command <= SERVER_OFFSET + SET_CONTROL)
        answer(static_cast<unsigned char>(command - SERVER_OFFSET), SETTING_BYTES, bytes);
    else if (command == SERVER_OFFSET + PURGE_DATA && m_purgeAsked)
        m_purgeAnswered = true;
    // Anything else: notices of line and modem state, and answers to what was never asked.
}

// One answer to a setting: its value is the first `width` bytes after the command, most significant
// first; an answer shorter than that has no value to go by and counts as another value.
void Codec::answer(unsigned char command, std::size_t width, std::size_t bytes) {
    if (!m_settingsSent)
        return;
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < width && i < bytes; ++i)
        value = (value << 8) | static_cast<unsigned char>(m_sub[2 + i]);
    const bool whole = bytes >= width;
    if (command == SET_CONTROL) {
        if (!whole || !isOutboundFlowValue(value) || m_flowAnswered)
            return;
        m_flowAnswered = true;
        if (value != CONTROL_NO_FLOW)
            m_settingsRefused = true;
        return;
    }
    if (m_answered[command])
        return;
    m_answered[command] = true;
    for (const Setting& s : SETTINGS) {
        if (s.command == command && (!whole || value != s.value))
            m_settingsRefused = true;
    }
}

}  // namespace serial::telnet
