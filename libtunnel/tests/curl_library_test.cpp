// libcurl opened at its first use: a missing library names itself, and calls reach the opened
// one with their option values intact (a long, a text, a function and a 64-bit size) and the
// information written back through its pointer.
#include "tunnel/CurlLibrary.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

size_t collect(char* data, size_t size, size_t count, void* target)
{
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

class CurlLibraryTransfer : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::ofstream(path) << "twelve bytes";
        ASSERT_TRUE(easy) << tx::CurlLibrary::instance().failure();
    }
    void TearDown() override
    {
        curl_easy_cleanup(easy);
        std::filesystem::remove(path);
    }
    CURLcode fetch(curl_off_t from)
    {
        const std::string url = "file://" + path;
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &collect);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
        curl_easy_setopt(easy, CURLOPT_RESUME_FROM_LARGE, from);
        return curl_easy_perform(easy);
    }

    const std::string path = (std::filesystem::temp_directory_path() /
                              ("curl_library_test_" + std::to_string(::getpid()))).string();
    CURL* easy = curl_easy_init();
    std::string body;
};

TEST(CurlLibrary, AMissingLibraryIsNotLoadedAndSaysWhy)
{
    const tx::CurlLibrary missing("libcurl-not-installed.so.99");
    EXPECT_FALSE(missing.loaded());
    EXPECT_NE(missing.failure().find("libcurl-not-installed.so.99"), std::string::npos) << missing.failure();
    EXPECT_EQ(missing.function("curl_easy_init"), nullptr);
}

TEST_F(CurlLibraryTransfer, OptionsOfEveryTypeReachTheLibrary)
{
    const CURLcode result = fetch(0);
    ASSERT_EQ(result, CURLE_OK) << curl_easy_strerror(result);
    EXPECT_EQ(body, "twelve bytes");
    curl_off_t size = 0;
    ASSERT_EQ(curl_easy_getinfo(easy, CURLINFO_SIZE_DOWNLOAD_T, &size), CURLE_OK);
    EXPECT_EQ(size, 12);
    body.clear();
    ASSERT_EQ(fetch(7), CURLE_OK);
    EXPECT_EQ(body, "bytes") << "the 64-bit offset arrived as such";
    EXPECT_STRNE(curl_easy_strerror(CURLE_RANGE_ERROR), "libcurl is not available");
}

} // namespace
