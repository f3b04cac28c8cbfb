// Writes a copy of a TrueType font under another family name: the interface asks the font
// database for the families "Interstate-Light" and "Interstate-Bold", and the free faces the
// bundle carries in their place must answer to those names. The family, unique, full,
// PostScript and typographic family names of every platform's records are replaced; all other
// names (copyright, licence, style) and every other table stay as they are. The file's table
// checksums and the head table's checksum adjustment are computed anew.
//
// usage: name_typeface <input.ttf> <output.ttf> <family>

#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// All numbers of the file are big-endian.
std::uint32_t read16(const Bytes& data, std::size_t at)
{
    if (at + 2 > data.size())
        throw std::runtime_error("the file ends inside a table");
    return static_cast<std::uint32_t>(data[at] << 8 | data[at + 1]);
}

std::uint32_t read32(const Bytes& data, std::size_t at)
{
    return read16(data, at) << 16 | read16(data, at + 2);
}

void append16(Bytes& data, std::uint32_t value)
{
    data.push_back(static_cast<std::uint8_t>(value >> 8));
    data.push_back(static_cast<std::uint8_t>(value));
}

void append32(Bytes& data, std::uint32_t value)
{
    append16(data, value >> 16);
    append16(data, value & 0xFFFF);
}

void write32(Bytes& data, std::size_t at, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        data[at++] = static_cast<std::uint8_t>(value >> shift);
}

// The sum of the data read as big-endian words, the last one padded with zeros.
std::uint32_t checksumOf(const Bytes& data, std::size_t from, std::size_t length)
{
    std::uint32_t sum = 0;
    for (std::size_t word = 0; word < length; word += 4) {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < 4; ++i)
            value = value << 8 | (word + i < length ? data[from + word + i] : 0u);
        sum += value;
    }
    return sum;
}

struct Table {
    std::uint32_t tag = 0;
    Bytes contents;
};

std::uint32_t tagOf(const char* name)
{
    return static_cast<std::uint32_t>(name[0] << 24 | name[1] << 16 | name[2] << 8 | name[3]);
}

// The tables in the order of the file's directory (which is sorted by tag).
std::vector<Table> tablesOf(const Bytes& font)
{
    const std::uint32_t count = read16(font, 4);
    if (count == 0)
        throw std::runtime_error("the file has no tables");
    std::vector<Table> tables;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t record = 12 + 16 * i;
        const std::uint32_t offset = read32(font, record + 8), length = read32(font, record + 12);
        if (offset > font.size() || length > font.size() - offset)
            throw std::runtime_error("a table lies outside the file");
        tables.push_back({read32(font, record), Bytes(font.begin() + offset, font.begin() + offset + length)});
    }
    return tables;
}

// The name identifiers that carry the family: family, unique identifier, full name, PostScript
// name, typographic family.
bool namesTheFamily(std::uint32_t nameId)
{
    return nameId == 1 || nameId == 3 || nameId == 4 || nameId == 6 || nameId == 16;
}

// Windows and Unicode records hold UTF-16, Macintosh records single bytes; the family is ASCII.
Bytes encodedFor(std::uint32_t platform, const std::string& family)
{
    Bytes text;
    for (const char letter : family) {
        if (platform != 1)
            text.push_back(0);
        text.push_back(static_cast<std::uint8_t>(letter));
    }
    return text;
}

Bytes renamed(const Bytes& names, const std::string& family)
{
    if (read16(names, 0) != 0)
        throw std::runtime_error("the name table is not of format 0");
    const std::uint32_t count = read16(names, 2), storage = read16(names, 4);
    if (6 + 12 * count > 0xFFFF)
        throw std::runtime_error("the name table has more records than its string offset can pass");
    Bytes table, strings;
    append16(table, 0);
    append16(table, count);
    append16(table, 6 + 12 * count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t record = 6 + 12 * i;
        const std::uint32_t platform = read16(names, record), nameId = read16(names, record + 6);
        const std::uint32_t length = read16(names, record + 8), offset = read16(names, record + 10);
        if (storage + offset + length > names.size())
            throw std::runtime_error("a name lies outside the name table");
        const Bytes text = namesTheFamily(nameId)
                               ? encodedFor(platform, family)
                               : Bytes(names.begin() + storage + offset, names.begin() + storage + offset + length);
        for (std::size_t field = 0; field < 8; field += 2) // platform, encoding, language, name
            append16(table, read16(names, record + field));
        append16(table, static_cast<std::uint32_t>(text.size()));
        append16(table, static_cast<std::uint32_t>(strings.size()));
        strings.insert(strings.end(), text.begin(), text.end());
    }
    if (strings.size() > 0xFFFF)
        throw std::runtime_error("the names do not fit the name table");
    table.insert(table.end(), strings.begin(), strings.end());
    return table;
}

// The file again from its tables: the directory, then each table at a four-byte boundary, the
// head table's checksum adjustment set last so that the whole file sums to 0xB1B0AFBA.
Bytes fontOf(const std::vector<Table>& tables, std::uint32_t sfntVersion)
{
    const std::uint32_t count = static_cast<std::uint32_t>(tables.size());
    std::uint32_t power = 1, exponent = 0;
    while (power * 2 <= count) {
        power *= 2;
        ++exponent;
    }
    Bytes font;
    append32(font, sfntVersion);
    append16(font, count);
    append16(font, power * 16);
    append16(font, exponent);
    append16(font, count * 16 - power * 16);
    std::size_t offset = 12 + 16 * count, head = 0;
    for (const Table& table : tables) {
        append32(font, table.tag);
        append32(font, checksumOf(table.contents, 0, table.contents.size()));
        append32(font, static_cast<std::uint32_t>(offset));
        append32(font, static_cast<std::uint32_t>(table.contents.size()));
        offset += (table.contents.size() + 3) / 4 * 4;
    }
    for (const Table& table : tables) {
        if (table.tag == tagOf("head"))
            head = font.size();
        font.insert(font.end(), table.contents.begin(), table.contents.end());
        font.resize((font.size() + 3) / 4 * 4, 0);
    }
    write32(font, head + 8, 0xB1B0AFBAu - checksumOf(font, 0, font.size()));
    return font;
}

Bytes withFamily(const Bytes& font, const std::string& family)
{
    const std::uint32_t version = read32(font, 0);
    if (version != 0x00010000u && version != tagOf("true"))
        throw std::runtime_error("not a TrueType font");
    std::vector<Table> tables = tablesOf(font);
    bool named = false, headed = false;
    for (Table& table : tables) {
        if (table.tag == tagOf("name")) {
            table.contents = renamed(table.contents, family);
            named = true;
        } else if (table.tag == tagOf("head")) {
            if (table.contents.size() < 12)
                throw std::runtime_error("the head table is too short");
            write32(table.contents, 8, 0);
            headed = true;
        }
    }
    if (!named || !headed)
        throw std::runtime_error("the font lacks its name or head table");
    return fontOf(tables, version);
}

bool isPlainName(const std::string& family)
{
    if (family.empty() || family.size() > 63)
        return false;
    for (const char letter : family)
        if (letter < 0x21 || letter > 0x7E)
            return false;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4 || !isPlainName(argv[3])) {
        std::cerr << "usage: name_typeface <input.ttf> <output.ttf> <family of printable ASCII letters>\n";
        return 2;
    }
    std::ifstream input(argv[1], std::ios::binary);
    if (!input) {
        std::cerr << "name_typeface: cannot read " << argv[1] << "\n";
        return 1;
    }
    const Bytes font((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
    try {
        const Bytes written = withFamily(font, argv[3]);
        std::ofstream output(argv[2], std::ios::binary | std::ios::trunc);
        output.write(reinterpret_cast<const char*>(written.data()), static_cast<std::streamsize>(written.size()));
        if (!output.flush()) {
            std::cerr << "name_typeface: cannot write " << argv[2] << "\n";
            return 1;
        }
    } catch (const std::exception& fault) {
        std::cerr << "name_typeface: " << argv[1] << ": " << fault.what() << "\n";
        return 1;
    }
    return 0;
}
