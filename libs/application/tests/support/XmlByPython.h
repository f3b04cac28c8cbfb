#pragma once
// An XML file of the product as Python's xml.etree reads it, independent of the product's own
// XML code: a first line with the root's tag and lang, then one line per element below the
// root: the tag, then every attribute as name=value in document order.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

inline std::vector<std::string> readByPython(const std::string& path)
{
    const std::string script = "import sys, xml.etree.ElementTree as ET\n"
                               "root = ET.parse(sys.argv[1]).getroot()\n"
                               "print(root.tag + ' lang=' + root.get('lang', ''))\n"
                               "for e in root.iter():\n"
                               "    if e is not root:\n"
                               "        print(' '.join([e.tag] + [k + '=' + v for k, v in e.attrib.items()]))\n";
    const std::string scriptPath = path + ".py";
    std::ofstream(scriptPath) << script;
    std::vector<std::string> lines;
    FILE* out = popen(("python3 '" + scriptPath + "' '" + path + "'").c_str(), "r");
    if (!out)
        return lines;
    std::string line;
    for (int c; (c = fgetc(out)) != EOF;)
        if (c == '\n')
            lines.push_back(std::exchange(line, {}));
        else
            line += static_cast<char>(c);
    EXPECT_EQ(pclose(out), 0);
    return lines;
}

} // namespace test_support
