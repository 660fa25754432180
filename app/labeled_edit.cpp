#include "app/labeled_edit.h"

#include <QLabel>

#include <algorithm>

namespace arflow {
namespace {

constexpr int kCaptionHeight = 13;
constexpr int kCaptionGap = 3;

}  // namespace

TLabeledEdit::TLabeledEdit(QWidget* parent, const QString& caption, const QString& text,
                           const QRect& place)
    : QLineEdit(text, parent), editLabel_(new QLabel(caption, parent)) {
  setGeometry(place);
  // As wide as the edit, or as its text where the font is wider than the
  // one the window was drawn for, so that no caption is cut off.
  const int width = std::max(place.width(), editLabel_->sizeHint().width());
  editLabel_->setGeometry(place.left(), place.top() - kCaptionGap - kCaptionHeight, width,
                          kCaptionHeight);
  editLabel_->setBuddy(this);
}

}  // namespace arflow
