#include "records.h"

#include <cstdio>

namespace pchost {
namespace {

struct Name {
    int code;
    const char* name;
};

constexpr Name kCodes[] = {
    {128, "done"},           {129, "error"},         {130, "operation started"},
    {131, "data address"},   {132, "data wanted"},   {133, "data follows"},
    {134, "config follows"}, {135, "project list"},  {137, "log size"},
    {138, "text info"},      {139, "text"},          {144, "log full"},
    {145, "progress"},       {147, "supply switch"}, {148, "supply level"},
    {150, "mass state"},     {152, "pin state"},     {256, "serial text"},
};

constexpr Name kDone[] = {
    {1, "done"},          {2, "operation finished"}, {3, "operation cancelled"},
    {4, "data received"}, {5, "identity"},           {6, "setting done"},
    {7, "card unlocked"}, {8, "password cleared"},   {11, "project selected"},
    {13, "card present"},
};

constexpr Name kError[] = {
    {1, "operation failed"}, {2, "system error"},     {3, "cannot create or remove"},
    {4, "update failed"},    {6, "receive error"},    {10, "unknown command"},
    {11, "project missing"}, {12, "no card"},         {13, "card locked"},
    {14, "wrong password"},  {15, "remove projects"}, {16, "no such operation"},
    {17, "over-current"},
};

template <size_t N>
const char* Find(const Name (&table)[N], int code) {
    for (const Name& n : table)
        if (n.code == code) return n.name;
    return nullptr;
}

// Printable text: control bytes and bytes above 0x7E shown as \xNN.
std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c > 0x7E) {
            char hex[5];
            snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

}  // namespace

std::string Describe(const pcpeer::MessageRecord& rec) {
    const char* name = Find(kCodes, rec.Code);
    std::string line =
        std::to_string(rec.Code) + " " + (name ? name : "?") + " " + std::to_string(rec.Value);
    const char* sub = rec.Code == 128   ? Find(kDone, rec.Value)
                      : rec.Code == 129 ? Find(kError, rec.Value)
                                        : nullptr;
    if (sub) line += std::string(" (") + sub + ")";
    return line + " " + Quoted(rec.TextString());
}

size_t FollowingBytes(const pcpeer::MessageRecord& rec) {
    if (rec.Value <= 0) return 0;
    if (rec.Code == 133 || rec.Code == 134 || rec.Code == 135)
        return static_cast<size_t>(rec.Value);
    return 0;
}

}  // namespace pchost
