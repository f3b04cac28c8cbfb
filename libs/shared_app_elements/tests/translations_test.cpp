// The dictionaries under a German desktop: the locale is the process's own (Qt reads it once),
// so these tests have a program of their own, started with a German environment.

#include "io/Path.h"
#include "support/FileLog.h"
#include "support/TempFolder.h"
#include "tools/Translations.h"

#include <QCoreApplication>
#include <QTranslator>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Before Qt looks at the locale the first time: a German desktop, with no language list that
// would take precedence.
class GermanDesktop : public testing::Environment {
public:
    void SetUp() override
    {
        setenv("LC_ALL", "de_DE.UTF-8", 1);
        setenv("LANG", "de_DE.UTF-8", 1);
        unsetenv("LANGUAGE");
        unsetenv("LC_MESSAGES");
        static int argumentCount = 1;
        static char name[] = "shared_app_elements_translations_test";
        static char* arguments[] = {name, nullptr};
        new QCoreApplication(argumentCount, arguments);
    }
};

const testing::Environment* const germanDesktop = testing::AddGlobalTestEnvironment(new GermanDesktop);

// Removes the translators made for the application, so that each case starts without the
// dictionaries of the one before; answers how many of them were installed.
int removeTranslators()
{
    int installed = 0;
    for (QTranslator* translator : QCoreApplication::instance()->findChildren<QTranslator*>()) {
        installed += QCoreApplication::removeTranslator(translator);
        delete translator;
    }
    return installed;
}

size_t occurrences(const std::string& text, const std::string& part)
{
    size_t found = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++found;
    return found;
}

TEST(Translations, TheLocalesDictionaryOrTheEnglishPackLoadsAndEachMissOneIsLogged)
{
    struct Case {
        const char* module;
        std::vector<std::string> files; // copies of an English dictionary ("Abbrechen" is "Cancel")
        bool loaded;
        std::vector<std::string> errors; // after the application folder
    };
    const Case cases[] = {
        {"client", {"client_de.qm"}, true, {}},
        {"application", {"application_en.qm"}, true,
         {"application_de_DE' try loading english default pack"}},
        {"client", {}, false, {"client_de_DE' try loading english default pack", "client_en'"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.module + std::string(" with ") + std::to_string(c.files.size()) + " file(s)");
        test_support::TempFolder folder;
        for (const std::string& file : c.files)
            std::filesystem::copy_file(MELKO_SAE_TESTS_DIR "/fixtures/dictionary_en.qm", folder / file);
        test_support::FileLog log(1);
        hx::io::Path::mApplicationDirectory = folder.path() + "/";

        EXPECT_EQ(tools::installTranslator(c.module), c.loaded);
        EXPECT_EQ(QCoreApplication::translate("QObject", "Abbrechen"), c.loaded ? "Cancel" : "Abbrechen");
        log.release();
        const std::string text = log.text();
        EXPECT_EQ(occurrences(text, "could not load dictionary '"), c.errors.size()) << text;
        for (const std::string& error : c.errors)
            EXPECT_NE(text.find("could not load dictionary '" + folder.path() + "/" + error), std::string::npos)
                << error << "\n" << text;
        EXPECT_EQ(removeTranslators(), 1) << "installed also when nothing loaded";
    }
}

} // namespace
