#pragma once

// The window's "Recording options": a panel below the run's progress, closed
// at start, that opens with a click on its title (or Alt+R). It shows the
// channels of the chosen recording with their types, units and rates, ticked
// for the run (the trigger channels not, and channels of one rate at a
// time), the time column of a delimited file, the recording's events by
// description (the trials around those ticked make one pooled model), the
// automatic order with its criterion, the significance with its level and
// the output folder. What it shows is what it asks of the run while it is open; closed, or left at its
// defaults, it asks nothing.
//
// Its controls are made when it first opens, so that until then the window
// holds only its own fields and buttons. The recording's header is read on
// a worker thread, so that a long CSV never holds up the window.

#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/run_options.h"
#include "toolkit/recording.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace arflow {

class RecordingOptions : public QWidget {
  Q_OBJECT

 public:
  explicit RecordingOptions(QWidget* parent = nullptr);
  ~RecordingOptions() override;

  // The title that opens and closes the panel.
  QToolButton* Toggle;
  // Made when the panel first opens; null until then.
  QLabel* Status = nullptr;
  QComboBox* TimeColumn = nullptr;
  QTreeWidget* Channels = nullptr;
  // The recording's events, one row a description with its count; the
  // trials around those ticked, from TMin to TMax seconds, are the run's.
  QListWidget* Events = nullptr;
  QDoubleSpinBox* TMin = nullptr;
  QDoubleSpinBox* TMax = nullptr;
  // Why there is no choice of events, or what ticking one does.
  QLabel* EventNote = nullptr;
  QCheckBox* AutoOrder = nullptr;
  QComboBox* OrderCriterion = nullptr;
  QLabel* ChosenOrder = nullptr;
  QCheckBox* Significance = nullptr;
  QDoubleSpinBox* Alpha = nullptr;
  QLineEdit* OutputFolder = nullptr;
  QPushButton* ChooseFolder = nullptr;

  void SetOpen(bool open);
  bool IsOpen() const;

  // The sample file chosen: the channels and the time column are those of
  // this file from now on, back at their defaults.
  void SetFile(const std::string& path);
  // True while the recording's header is being read.
  bool Reading() const { return job_ != nullptr; }

  // What the panel asks of the next run: nothing while it is closed.
  RunOptions Options() const;
  // After a run with the automatic order: the order the criterion chose.
  void ShowChosenOrder(int32_t order);

 signals:
  // The panel's height changed: it opened, closed or grew.
  void resized();
  // The automatic order was turned on or off: the "AR order" field is not
  // read while it is on.
  void autoOrderChanged(bool on);
  // The number of channels ticked, once the channels are shown and after
  // each tick: the run's number of time series.
  void channelCountChanged(int count);

 private:
  struct HeaderJob;

  void MakeBody();
  void ReadHeader();
  void ShowHeader(const RecordingHeader& header);
  void ShowEvents(const RecordingHeader& header);
  void ChannelTicked(QTreeWidgetItem* item);
  int TickedCount() const;
  void ChooseOutputFolder();

  QWidget* body_ = nullptr;
  std::string path_;
  bool delimited_ = false;
  // The header shown and the channels ticked by default.
  std::optional<RecordingHeader> header_;
  std::vector<int32_t> defaultChannels_;
  std::shared_ptr<HeaderJob> job_;
  bool ticking_ = false;
};

}  // namespace arflow
