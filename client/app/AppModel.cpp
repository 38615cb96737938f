/*
 * Holds the screens' shared state as plain Qt containers and flags. Each setter assigns the whole
 * value and emits its change signal without comparing, so setting an equal value still redraws
 * every bound screen. resetAfterSignOut empties only the user-bound fields.
 */
#include "AppModel.h"

AppModel::AppModel(QObject *parent)
    : QObject(parent)
{ }

void AppModel::setUser(const QVariantMap &value)
{
    m_user = value;
    emit userChanged();
}

void AppModel::setWorks(const QVariantList &value)
{
    m_works = value;
    emit worksChanged();
}

void AppModel::setWorkFrames(const QVariantList &value)
{
    m_workFrames = value;
    emit workFramesChanged();
}

void AppModel::setCourseVideos(const QVariantList &value)
{
    m_courseVideos = value;
    emit courseVideosChanged();
}

void AppModel::setLiveSection(const QVariantMap &value)
{
    m_liveSection = value;
    emit liveSectionChanged();
}

void AppModel::setFloatingTip(const QVariantMap &value)
{
    m_floatingTip = value;
    emit floatingTipChanged();
}

void AppModel::setTemplateCatalogue(const QVariantList &value)
{
    m_templateCatalogue = value;
    emit templateCatalogueChanged();
}

void AppModel::setStyles(const QVariantList &value)
{
    m_styles = value;
    emit stylesChanged();
}

void AppModel::setSizes(const QVariantList &value)
{
    m_sizes = value;
    emit sizesChanged();
}

void AppModel::setVoices(const QVariantList &value)
{
    m_voices = value;
    emit voicesChanged();
}

void AppModel::setShowSizeList(bool value)
{
    m_showSizeList = value;
    emit showSizeListChanged();
}

void AppModel::setShowFormOptions(bool value)
{
    m_showFormOptions = value;
    emit showFormOptionsChanged();
}

void AppModel::setOptionsSpec(const QVariantMap &value)
{
    m_optionsSpec = value;
    emit optionsSpecChanged();
}

// All five fields are cleared before any signal goes out, so a handler woken by the first signal
// already sees the other four empty. Course videos, catalogues, styles, sizes, voices, the options
// spec, both show flags and the open frames work id keep their values.
void AppModel::resetAfterSignOut()
{
    m_floatingTip.clear();
    m_liveSection.clear();
    m_user.clear();
    m_works.clear();
    m_workFrames.clear();
    emit floatingTipChanged();
    emit liveSectionChanged();
    emit userChanged();
    emit worksChanged();
    emit workFramesChanged();
}
