// Fuzzes the settings' number and address conversion.
#include "settings/MyRegistry.h"

#include <arpa/inet.h>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    const int32_t number = StrToIntLenient(text);
    // A number's own decimal text reads back as that number.
    if (StrToIntLenient(QByteArray::number(number)) != number)
        std::abort();

    // Blanks, a sign and decimal digits only: the number itself, when it fits.
    const std::string plain = text.toStdString();
    const size_t first = plain.find_first_not_of(' ');
    if (first != std::string::npos && plain.size() - first <= 11) {
        size_t digits = first + ((plain[first] == '-' || plain[first] == '+') ? 1 : 0);
        if (digits < plain.size() &&
            plain.find_first_not_of("0123456789", digits) == std::string::npos) {
            const long long value = std::stoll(plain.substr(first));
            if (value >= INT32_MIN && value <= INT32_MAX && value != number)
                std::abort();
        }
    }

    const uint32_t address = AddressOf(text);
    // Blanks do not count; the rest is read as inet_addr reads it.
    std::string stripped;
    for (char c : text.toStdString()) {
        if (c != ' ')
            stripped += c;
    }
    if (address != inet_addr(stripped.c_str()))
        std::abort();
    return 0;
}
