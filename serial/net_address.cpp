/*
 * Splits the text of a network port into protocol, host and TCP port, and joins such parts back
 * into text. Parsing matches the scheme against a table, cuts the rest at the colon before the
 * port, and fills in the result only after the last check. Hosts are judged by their characters
 * alone, so a host that passes may still fail to resolve. Nothing is kept between calls.
 */
#include "serial/net_address.h"

#include <cctype>
#include <charconv>

namespace serial {
namespace {

struct Scheme {
    const char* prefix;
    NetProtocol protocol;
};
constexpr Scheme SCHEMES[] = {{"tcp://", NetProtocol::Raw}, {"rfc2217://", NetProtocol::Rfc2217}};

// Only `text` is lowered, so `prefix` must be in lower case already.
bool startsWithNoCase(const std::string& text, const std::string& prefix) {
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    }
    return true;
}

const Scheme* schemeOf(const std::string& text) {
    for (const Scheme& scheme : SCHEMES) {
        if (startsWithNoCase(text, scheme.prefix))
            return &scheme;
    }
    return nullptr;
}

// Returns false so that a caller can set the reason and leave in one statement.
bool fail(std::string* error, const std::string& why) {
    if (error != nullptr)
        *error = why;
    return false;
}

// Letters, digits, '-', '.' and '_' (the names a resolver takes), or an IPv4 address, which is made of
// the same.
bool plainHost(const std::string& host) {
    for (const char c : host) {
        if (std::isalnum(static_cast<unsigned char>(c)) == 0 && c != '-' && c != '.' && c != '_')
            return false;
    }
    return true;
}

// Hex digits, ':' and '.' (an IPv4 tail), then for a link-local address the zone: '%' and an interface's
// name or number ("fe80::1%eth0", "fe80::1%3").
bool ipv6Host(const std::string& host) {
    const std::size_t percent = host.find('%');
    // Without a '%', `percent` is npos and the whole host is taken.
    const std::string address = host.substr(0, percent);
    for (const char c : address) {
        if (std::isxdigit(static_cast<unsigned char>(c)) == 0 && c != ':' && c != '.')
            return false;
    }
    if (percent != std::string::npos) {
        const std::string zone = host.substr(percent + 1);
        if (zone.empty() || !plainHost(zone))
            return false;
    }
    return address.find(':') != std::string::npos;
}

}  // namespace

bool isNetworkAddress(const std::string& text) {
    return schemeOf(text) != nullptr;
}

bool parseNetAddress(const std::string& text, NetAddress& out, std::string* error) {
    // Reset first, so a failed parse leaves the defaults and no earlier address.
    out = NetAddress{};
    const Scheme* scheme = schemeOf(text);
    if (scheme == nullptr)
        return fail(error, "a network port begins with tcp:// or rfc2217://");
    const std::string rest = text.substr(std::char_traits<char>::length(scheme->prefix));
    std::string host;
    std::size_t colon = std::string::npos;
    if (!rest.empty() && rest[0] == '[') {
        const std::size_t close = rest.find(']');
        if (close == std::string::npos)
            return fail(error, "an IPv6 address in brackets lacks its ']'");
        host = rest.substr(1, close - 1);
        if (!ipv6Host(host))
            return fail(error, "'" + host + "' is no IPv6 address");
        // The colon must follow the ']' directly: "[::1]4001" counts as having no port.
        colon = close + 1 < rest.size() && rest[close + 1] == ':' ? close + 1 : std::string::npos;
    } else {
        // Cutting at the last colon turns "::1:4001" into host "::1", whose remaining colons
        // reveal the missing brackets.
        colon = rest.rfind(':');
        host = rest.substr(0, colon);
        if (host.find(':') != std::string::npos)
            return fail(error, "an IPv6 address goes in brackets, as in tcp://[::1]:4001");
        if (!plainHost(host))
            return fail(error, "'" + host + "' is no host name");
    }
    if (host.empty())
        return fail(error, "the host is missing, as in tcp://HOST:PORT");
    if (colon == std::string::npos)
        return fail(error, "the TCP port is missing, as in tcp://HOST:PORT");
    const char* first = rest.data() + colon + 1;
    const char* last = rest.data() + rest.size();
    int port = 0;
    const auto [end, ec] = std::from_chars(first, last, port);
    // from_chars stops at the first non-digit, so "80x" is caught by `end != last`; it accepts a
    // minus sign, so "-5" is left to the range check.
    if (first == last || ec != std::errc() || end != last || port < 1 || port > 65535)
        return fail(error, "the TCP port must be a number from 1 to 65535");
    out = NetAddress{scheme->protocol, host, port};
    return true;
}

std::string serverText(const NetAddress& address) {
    // The host is stored without brackets; a colon in it shows they must be put back.
    const bool v6 = address.host.find(':') != std::string::npos;
    return (v6 ? "[" + address.host + "]" : address.host) + ":" + std::to_string(address.port);
}

std::string addressText(const NetAddress& address) {
    return std::string(address.protocol == NetProtocol::Rfc2217 ? "rfc2217://" : "tcp://") +
           serverText(address);
}

}  // namespace serial
