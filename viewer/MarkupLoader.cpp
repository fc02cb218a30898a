/*
 * Builds widget trees at run time from form files compiled into the resources. LoadMarkup
 * registers the resources, reads the file and passes it to ProgramUiLoader, which creates the
 * program's own widget classes by name and leaves every other class to QUiLoader. LoadMarkupInto
 * then fills a host with the result, edge to edge. A file that cannot be opened or built throws
 * SystemError.
 */
#include "viewer/MarkupLoader.h"

#include "platform/DropPanel.h"
#include "platform/PageNumberBox.h"
#include "platform/PageScroller.h"
#include "platform/SystemError.h"
#include "platform/TabStrip.h"
#include "platform/TitleBarArea.h"

#include <QFile>
#include <QUiLoader>
#include <QVBoxLayout>

#include <functional>
#include <map>

// A resource file compiled into a static library must be registered by hand.
static void InitMarkupResources()
{
    Q_INIT_RESOURCE(markup);
}

namespace Lirvo {

namespace {

// QUiLoader falls back to a base class for a class it does not know; ours are made here.
class ProgramUiLoader : public QUiLoader {
public:
    QWidget* createWidget(const QString& className, QWidget* parent, const QString& name) override
    {
        // Built once, on the first call; a class name not in this table falls through to
        // QUiLoader's own classes.
        static const std::map<QString, std::function<QWidget*(QWidget*)>> factories = {
            {QStringLiteral("TitleBarArea"), [](QWidget* p) { return new TitleBarArea(p); }},
            {QStringLiteral("TabStrip"), [](QWidget* p) { return new TabStrip(p); }},
            {QStringLiteral("PageNumberBox"), [](QWidget* p) { return new PageNumberBox(p); }},
            {QStringLiteral("PageScroller"), [](QWidget* p) { return new PageScroller(p); }},
            {QStringLiteral("DropPanel"), [](QWidget* p) { return new DropPanel(p); }},
        };
        const auto factory = factories.find(className);
        if (factory == factories.end())
            return QUiLoader::createWidget(className, parent, name);
        QWidget* widget = factory->second(parent);
        // The factories take only the parent, so the form's object name, which RequireElement
        // looks up, has to be set here.
        widget->setObjectName(name);
        return widget;
    }
};

} // namespace

QWidget* LoadMarkup(const QString& resourcePath, QWidget* parent)
{
    // Runs before the file is opened, so that the resource path can resolve.
    InitMarkupResources();
    QFile file(resourcePath);
    if (!file.open(QIODevice::ReadOnly))
        throw SystemError(SystemError::InvalidData, "cannot read " + resourcePath.toStdString());
    ProgramUiLoader loader;
    QWidget* root = loader.load(&file, parent);
    if (!root)
        throw SystemError(SystemError::InvalidData, "cannot build " + resourcePath.toStdString());
    return root;
}

QWidget* LoadMarkupInto(QWidget& host, const QString& resourcePath)
{
    QWidget* root = LoadMarkup(resourcePath, &host);
    auto* layout = new QVBoxLayout(&host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(root);
    return root;
}

} // namespace Lirvo
