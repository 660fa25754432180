#pragma once

#include <QLineEdit>

class QLabel;

namespace arflow {

// An edit with its caption: a label 13 pixels high, as wide as the edit (or
// as its text, where that is wider), with the same left edge, 3 pixels above
// the edit. Both are children of the
// edit's parent, placed at their top-left corners.
class TLabeledEdit : public QLineEdit {
 public:
  TLabeledEdit(QWidget* parent, const QString& caption, const QString& text, const QRect& place);

  QLabel* EditLabel() const { return editLabel_; }

 private:
  QLabel* editLabel_;
};

}  // namespace arflow
