#pragma once
// The standard output of a shell command line, read whole: what the tests' independent
// checkers (Python scripts that read the files the product writes) print for them.

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <string>

namespace test_support {

inline std::string commandOutput(const std::string& line)
{
    FILE* pipe = popen(line.c_str(), "r");
    std::string out;
    char buffer[65536];
    for (size_t n; pipe && (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    if (pipe)
        pclose(pipe);
    return out;
}

// The output as one JSON object; empty when it is none.
inline QJsonObject commandJson(const std::string& line)
{
    const std::string out = commandOutput(line);
    return QJsonDocument::fromJson(QByteArray(out.data(), static_cast<int>(out.size()))).object();
}

} // namespace test_support
