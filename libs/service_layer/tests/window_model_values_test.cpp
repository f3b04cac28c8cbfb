#include "applicationsharing/ShowState.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

template <class E> std::string windowModelPrinted(E value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

// The value read from the word, or `start` with the stream failed.
template <class E> std::pair<E, bool> windowModelRead(const std::string& word, E start)
{
    std::istringstream in(word);
    E value = start;
    in >> value;
    return {value, !in.fail()};
}

} // namespace

TEST(ShowState, PrintsAndReadsByNameKeepingTheGapBeforeHidden)
{
    const struct {
        service::SHOW_STATE value;
        int32_t number;
        const char* name;
    } cases[] = {{service::NOT_INITIALIZED, 0, "NOT_INITIALIZED"},
                 {service::SHOW_CONTENT, 1, "SHOW_CONTENT"},
                 {service::SHOW_SHAPE, 2, "SHOW_SHAPE"},
                 {service::HIDDEN, 4, "HIDDEN"}};
    for (const auto& c : cases) {
        EXPECT_EQ(static_cast<int32_t>(c.value), c.number) << c.name;
        EXPECT_EQ(windowModelPrinted(c.value), c.name);
        EXPECT_EQ(windowModelRead(c.name, service::HIDDEN), std::make_pair(c.value, true)) << c.name;
    }
    EXPECT_EQ(windowModelPrinted(static_cast<service::SHOW_STATE>(3)), "unknown SHOW_STATE id (3)");
}

TEST(ShowState, ReadingAWordThatIsNoNameFailsAndKeepsTheValue)
{
    for (const char* word : {"service::SHOW_SHAPE", "show_shape", "3", ""}) {
        EXPECT_EQ(windowModelRead(word, service::SHOW_CONTENT), std::make_pair(service::SHOW_CONTENT, false))
            << word;
    }
}
