#include "presentation/UI/About.h"

#include "domainmodel/ProductVersion.h"
#include "presentation/UI/QUVbasicDialog.h"
#include "service/DO_Repository.h"

#include <QObject>

namespace {

QString aboutVersionText(application::service::DO_Repository& objects)
{
    auto version = objects.instanceOfProductVersion();
    return version ? QString::fromStdString(version->fullVersion().asString()) : QString();
}

void showAboutText(QWidget* parent, const QString& text)
{
    QUVbasicDialog::showInfoDialog(parent, QUVbasicDialog::LabelInfo, QObject::tr("Über quvenal"), text,
                                   QUVbasicDialog::Action());
}

} // namespace

void About::showAdhoc(QWidget* parent, application::service::DO_Repository& objects)
{
    showAboutText(parent, QObject::tr("quvenal Varnisk<br>Version %1<br>© quvenal").arg(aboutVersionText(objects)));
}

void About::show(QWidget* parent, application::service::DO_Repository& objects)
{
    showAboutText(parent, QObject::tr("quvenal Rareri-Doza<br>Version %1<br>© quvenal").arg(aboutVersionText(objects)));
}
