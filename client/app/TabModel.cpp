/*
 * Holds the selected tab; tap() lets Navigator's sign-in state decide whether the selection moves.
 */
#include "TabModel.h"

#include "Navigator.h"

TabModel::TabModel(QObject *parent)
    : QObject(parent)
{ }

void TabModel::tap(int index)
{
    // Tapping the current tab does nothing, even when signed out; the index is not range-checked.
    if (index == m_currentIndex)
        return;
    if (!Navigator::instance()->isSignedIn()) {
        Navigator::instance()->requestSignIn();
        return;
    }
    m_currentIndex = index;
    emit currentIndexChanged();
}
