import QtQuick
import Qirvo.Account

// "我同意《服务条款》及《隐私协议》": each title opens its agreement.
Text {
    // Whether the two titles are set in a medium weight.
    property bool strongTitles: false

    readonly property string titleStyle: "color:#222222;text-decoration:none" + (strongTitles ? ";font-weight:500" : "")

    textFormat: Text.RichText
    font.pixelSize: 13
    color: "#888888"
    text: "我同意<a href=\"user\" style=\"" + titleStyle + "\">《服务条款》</a>及"
        + "<a href=\"privacy\" style=\"" + titleStyle + "\">《隐私协议》</a>"
    onLinkActivated: link => AgreementLinks.open(link)
    HoverHandler { cursorShape: parent.hoveredLink ? Qt.PointingHandCursor : Qt.ArrowCursor }
}
