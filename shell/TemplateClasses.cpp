// Registration of the template class set.
#include "shell/TemplateClasses.h"

#include "navigation/QBPagecontrol.h"
#include "navigation/QBTreeView.h"
#include "platform/controls/Buttons.h"
#include "platform/controls/ComCtrls.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/controls/ImgList.h"
#include "platform/controls/Menus.h"
#include "platform/controls/StdCtrls.h"
#include "platform/viewer/FramView.h"

// Makes the component classes known to the class registry by their static descriptions, so it has
// to run before a template that names them is read. One call takes the whole list and keeps its
// order. The menu item class follows in a call of its own, because menu items stand inside the
// menus and are no entry of the template set itself.
void RegisterTemplateClasses() {
    RegisterClasses({
        &TFrameViewer::StaticClassInfo(),
        &TQBPagecontrol::StaticClassInfo(),
        &TStatusBar::StaticClassInfo(),
        &TImageList::StaticClassInfo(),
        &TQBTreeView::StaticClassInfo(),
        &TListBox::StaticClassInfo(),
        &TMainMenu::StaticClassInfo(),
        &TPopupMenu::StaticClassInfo(),
        &TQBPanel::StaticClassInfo(),
        &TRadioGroup::StaticClassInfo(),
        &TCheckBox::StaticClassInfo(),
        &TLabel::StaticClassInfo(),
        &TButton::StaticClassInfo(),
        &TSpeedButton::StaticClassInfo(),
        &TImage::StaticClassInfo(),
        &TShape::StaticClassInfo(),
        &TBevel::StaticClassInfo(),
        &TSplitter::StaticClassInfo(),
    });
    // The menu layer's own class: the children of menus.
    RegisterClass(TMenuItem::StaticClassInfo());
}
