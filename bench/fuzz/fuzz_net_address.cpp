// Network addresses as a user types them (tcp://HOST:PORT, rfc2217://HOST:PORT, an IPv6 address in
// brackets with or without a zone): parseNetAddress must take any text without fault, and what it takes
// must be whole: a port from 1 to 65535, a host, and one spelling (addressText) that parses back to the
// same address and spells itself the same again; every text it takes is a network address.
#include <string>

#include "bench/fuzz/fuzz_support.h"
#include "serial/net_address.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    serial::NetAddress address;
    std::string why;
    if (!serial::parseNetAddress(text, address, &why)) {
        if (why.empty())
            fuzz::fail("refused without a reason", text);
        return 0;
    }
    if (!serial::isNetworkAddress(text))
        fuzz::fail("taken, but no network address", text);
    if (address.port < 1 || address.port > 65535 || address.host.empty())
        fuzz::fail("taken with no port or no host", text);
    const std::string spelled = serial::addressText(address);
    serial::NetAddress again;
    if (!serial::parseNetAddress(spelled, again))
        fuzz::fail("its own spelling is refused", text);
    if (again.protocol != address.protocol || again.host != address.host || again.port != address.port)
        fuzz::fail("its own spelling parses to another address", text);
    if (serial::addressText(again) != spelled)
        fuzz::fail("its spelling is not one spelling", text);
    return 0;
}
