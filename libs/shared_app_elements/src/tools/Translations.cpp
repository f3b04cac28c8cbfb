#include "tools/Translations.h"

#include "io/Path.h"
#include "log/FullLog.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QString>
#include <QTranslator>

namespace tools {

bool installTranslator(const char* moduleName)
{
    const std::string& directory = hx::io::Path::mApplicationDirectory;
    const QString folder = QString::fromStdString(directory);
    // Owned by the application: the dictionaries stay installed for its whole life.
    auto* translator = new QTranslator(QCoreApplication::instance());
    bool loaded = translator->load(QLocale::system(), QString::fromUtf8(moduleName), QStringLiteral("_"), folder);
    if (!loaded) {
        hx::FullLog(hx::LogError) << "could not load dictionary '" << directory << moduleName << "_"
                                  << QLocale::system().name().toStdString() << "' try loading english default pack";
        loaded = translator->load(QString::fromUtf8(moduleName) + QStringLiteral("_en"), folder);
        if (!loaded)
            hx::FullLog(hx::LogError) << "could not load dictionary '" << directory << moduleName << "_en'";
    }
    QCoreApplication::installTranslator(translator);
    return loaded;
}

void installGermanQtTexts()
{
    const QString folder = QLibraryInfo::location(QLibraryInfo::TranslationsPath);
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QStringLiteral("qtbase_de"), folder)) {
        hx::FullLog(hx::LogError) << "could not load Qt's German dictionary 'qtbase_de' from '" << folder.toStdString()
                                  << "': Qt's own texts stay English";
        delete translator;
        return;
    }
    QCoreApplication::installTranslator(translator);
}

} // namespace tools
