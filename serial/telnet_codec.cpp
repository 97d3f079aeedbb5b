#include "serial/telnet_codec.h"

namespace serial::telnet {
namespace {

// A sub-negotiation longer than any this client understands is read to its end but not kept.
constexpr std::size_t SUB_MAX_BYTES = 64;

bool wantedBothWays(unsigned char opt) {
    return opt == OPT_BINARY || opt == OPT_SGA;
}

bool wantedLocally(unsigned char opt) {
    return wantedBothWays(opt) || opt == OPT_COM_PORT;
}

void appendSub(std::string& wire, unsigned char command, std::uint32_t value, int bytes) {
    wire += static_cast<char>(IAC);
    wire += static_cast<char>(SB);
    wire += static_cast<char>(OPT_COM_PORT);
    wire += static_cast<char>(command);
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) {
        const auto byte = static_cast<unsigned char>((value >> shift) & 0xFF);
        wire += static_cast<char>(byte);
        if (byte == IAC)
            wire += static_cast<char>(IAC);
    }
    wire += static_cast<char>(IAC);
    wire += static_cast<char>(SE);
}

}  // namespace

std::string Codec::opening() {
    std::string wire;
    for (const unsigned char opt : {OPT_BINARY, OPT_SGA}) {
        reply(WILL, opt, wire);
        reply(DO, opt, wire);
    }
    reply(WILL, OPT_COM_PORT, wire);
    return wire;
}

std::string Codec::lineSettings() {
    struct Setting {
        unsigned char command;
        std::uint32_t value;
        int bytes;
    };
    const Setting settings[] = {{SET_BAUDRATE, BAUD_RATE, 4},
                                {SET_DATASIZE, DATASIZE_8, 1},
                                {SET_PARITY, PARITY_NONE, 1},
                                {SET_STOPSIZE, STOPSIZE_1, 1},
                                {SET_CONTROL, CONTROL_NO_FLOW, 1}};
    std::string wire;
    for (const Setting& s : settings) {
        appendSub(wire, s.command, s.value, s.bytes);
        m_asked[s.command] = s.value;
        m_answered[s.command] = false;
    }
    m_settingsSent = true;
    return wire;
}

std::string Codec::purgeOutput() {
    std::string wire;
    appendSub(wire, PURGE_DATA, PURGE_TRANSMIT, 1);
    return wire;
}

void Codec::encode(const char* data, std::size_t size, std::string& wire) {
    for (std::size_t i = 0; i < size; ++i) {
        wire += data[i];
        if (static_cast<unsigned char>(data[i]) == IAC)
            wire += data[i];
    }
}

Codec::Settings Codec::settings() const {
    if (m_comPort == ComPort::Refused || m_settingsRefused)
        return Settings::Refused;
    if (!m_settingsSent)
        return Settings::Pending;
    for (unsigned char c = SET_BAUDRATE; c <= SET_CONTROL; ++c) {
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
                if (c == IAC)
                    m_state = State::Iac;
                else
                    out[data++] = c;
                break;
            case State::Iac:
                if (c == IAC) {
                    out[data++] = c;
                    m_state = State::Data;
                } else if (c == WILL || c == WONT || c == DO || c == DONT) {
                    m_verb = c;
                    m_state = State::Option;
                } else if (c == SB) {
                    m_sub.clear();
                    m_state = State::Sub;
                } else {
                    m_state = State::Data;  // NOP, GA, and the other two-byte commands mean nothing here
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
                } else {
                    // IAC IAC inside is one 255; anything else is a broken sub-negotiation: it ends here.
                    if (c == IAC && m_sub.size() < SUB_MAX_BYTES)
                        m_sub += static_cast<char>(c);
                    m_state = c == IAC ? State::Sub : State::Data;
                }
                break;
        }
    }
    return data;
}

void Codec::reply(unsigned char verb, unsigned char opt, std::string& replies) {
    auto& said = verb == WILL || verb == WONT ? m_saidLocal : m_saidRemote;
    if (said[opt] == verb)
        return;
    said[opt] = verb;
    replies += static_cast<char>(IAC);
    replies += static_cast<char>(verb);
    replies += static_cast<char>(opt);
}

void Codec::option(unsigned char verb, unsigned char opt, std::string& replies) {
    switch (verb) {
        case DO:
            reply(wantedLocally(opt) ? WILL : WONT, opt, replies);
            if (opt == OPT_COM_PORT)
                m_comPort = ComPort::Accepted;
            break;
        case DONT:
            // Only an option this side had offered or agreed to is switched off with an answer; one that was
            // never on stays off without a word (no answer to a request for the state already in force).
            if (m_saidLocal[opt] == WILL)
                reply(WONT, opt, replies);
            if (opt == OPT_COM_PORT)
                m_comPort = ComPort::Refused;
            break;
        case WILL:
            reply(wantedBothWays(opt) ? DO : DONT, opt, replies);
            break;
        case WONT:
            if (m_saidRemote[opt] == DO)
                reply(DONT, opt, replies);
            break;
        default:
            break;
    }
}

void Codec::subnegotiation() {
    if (m_sub.size() < 2 || static_cast<unsigned char>(m_sub[0]) != OPT_COM_PORT)
        return;
    const auto command = static_cast<unsigned char>(m_sub[1]);
    if (command <= SERVER_OFFSET + SET_BAUDRATE - 1 || command > SERVER_OFFSET + SET_CONTROL)
        return;  // notices of line and modem state, and answers to what was never asked
    const unsigned char asked = command - SERVER_OFFSET;
    std::uint32_t value = 0;
    for (std::size_t i = 2; i < m_sub.size(); ++i)
        value = (value << 8) | static_cast<unsigned char>(m_sub[i]);
    if (!m_settingsSent || m_answered[asked])
        return;
    m_answered[asked] = true;
    if (value != m_asked[asked])
        m_settingsRefused = true;
}

}  // namespace serial::telnet
