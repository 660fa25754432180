/*
 * Holds the window's collapsible "Recording options" panel: a toggle button, and a body that is
 * built only on first opening. SetFile records the chosen path and, once the body exists, clears
 * it and starts ReadHeader. That reads the recording's header on a worker thread and hands the
 * result back on the GUI thread, where only the newest job is kept. ShowHeader then fills the time
 * columns, ticked channels and events. Options() collects the choices into RunOptions for a run.
 * The signals resized, autoOrderChanged and channelCountChanged keep the window in step with the
 * panel's size and choices.
 */
#include "app/recording_options.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QThread>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <exception>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "app/platform.h"
#include "prepare/channel_selection.h"
#include "prepare/input_format.h"
#include "toolkit/channel_type.h"

namespace arflow {

namespace {

constexpr int kWidth = 656;
constexpr int kToggleHeight = 22;
// Height added below the toggle when the panel is open; the panel is then 22 + 376 = 398 pixels
// tall.
constexpr int kBodyHeight = 376;
// Channel rows store their index into the header's channels under this role, and event rows store
// their description.
constexpr int kIndexRole = Qt::UserRole;

// An absent rate shows as a dash; a rate of 256 gives "256 Hz" through default stream formatting.
QString RateText(const std::optional<double>& rate) {
  if (!rate) return QStringLiteral("–");
  std::ostringstream text;
  text << *rate << " Hz";
  return QString::fromStdString(text.str());
}

// As the notes name a type, without " channel": "trigger", "EEG", ...
QString TypeText(const std::string& type) {
  std::string text = ChannelTypeText(type);
  // Erases from the last " channel" to the end, so "trigger channel" becomes "trigger"; text
  // without it is kept whole.
  if (const std::size_t at = text.rfind(" channel"); at != std::string::npos) text.erase(at);
  return QString::fromStdString(text);
}

// Channels share a run when they share their rate and length.
bool SameRate(const ChannelHeader& a, const ChannelHeader& b) { return a.rate_hz == b.rate_hz && a.samples == b.samples; }

}  // namespace

// Shared between the GUI thread and one worker: the worker fills either header or failure, and the
// GUI thread reads them only after the thread's finished signal.
struct RecordingOptions::HeaderJob {
  std::string path;
  InputFormat format = InputFormat::kText;
  std::string time_column;
  std::optional<RecordingHeader> header;
  std::string failure;
};

// Builds only the toggle; the body waits for the first opening.
RecordingOptions::RecordingOptions(QWidget* parent) : QWidget(parent) {
  Toggle = new QToolButton(this);
  Toggle->setText(QStringLiteral("&Recording options"));
  Toggle->setCheckable(true);
  Toggle->setAutoRaise(true);
  Toggle->setArrowType(Qt::RightArrow);
  Toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  // Reached by a click or Alt+R, not by Tab: the window's tab order is that
  // of its own fields and buttons.
  Toggle->setFocusPolicy(Qt::ClickFocus);
  Toggle->setGeometry(0, 0, 160, kToggleHeight);
  connect(Toggle, &QToolButton::toggled, this, [this](bool open) {
    AtHandlerBoundary([this, open] { SetOpen(open); });
  });
  resize(kWidth, kToggleHeight);
}

// A header still being read is waited for: its thread must not outlive the panel.
RecordingOptions::~RecordingOptions() {
  // Header threads are children of the panel, and this wait runs before the QObject base deletes
  // them; destroying a running QThread would end the program.
  for (QThread* thread : findChildren<QThread*>()) thread->wait();
}

// A body that has not been built counts as closed.
bool RecordingOptions::IsOpen() const { return body_ != nullptr && !body_->isHidden(); }

void RecordingOptions::SetOpen(bool open) {
  // A file chosen while the body did not exist was only recorded, so its header is read now.
  if (open && body_ == nullptr) {
    MakeBody();
    if (!path_.empty()) SetFile(path_);
  }
  // Sets the check only when it differs, so a call that came from the toggled signal does not
  // trigger it again.
  if (Toggle->isChecked() != open) Toggle->setChecked(open);
  Toggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
  if (body_ != nullptr) body_->setVisible(open);
  resize(kWidth, open ? kToggleHeight + kBodyHeight : kToggleHeight);
  emit resized();
  // Closed, the panel asks nothing of the run: the fields go back to what
  // they are without it.
  emit autoOrderChanged(open && AutoOrder->isChecked());
  // When closed, the default channel count is reported, because Options() then asks for no
  // channels; when open, the count of ticked channels is. Nothing is sent until a header is known.
  if (header_) emit channelCountChanged(open ? TickedCount() : static_cast<int>(defaultChannels_.size()));
}

void RecordingOptions::MakeBody() {
  body_ = new QWidget(this);
  body_->setGeometry(0, kToggleHeight, kWidth, kBodyHeight);
  // Widgets created here without a parent are reparented to the body as the grid takes them.
  auto* grid = new QGridLayout(body_);
  grid->setContentsMargins(16, 4, 0, 0);
  grid->setVerticalSpacing(4);

  Status = new QLabel(QStringLiteral("Choose a recording (EDF, BDF, GDF, BrainVision, CSV, TSV) to choose its channels."));
  Status->setWordWrap(true);
  grid->addWidget(Status, 0, 0, 1, 4);

  grid->addWidget(new QLabel(QStringLiteral("Time column")), 1, 0);
  TimeColumn = new QComboBox;
  TimeColumn->addItem(QStringLiteral("none"));
  TimeColumn->setEnabled(false);
  TimeColumn->setToolTip(QStringLiteral("The column of a CSV or TSV file that holds each sample's time in seconds: "
                                        "it gives the rate and is not a channel."));
  grid->addWidget(TimeColumn, 1, 1, 1, 3, Qt::AlignLeft);
  // A new time column changes which columns are channels and what the rate is, so the header is
  // read again with it.
  connect(TimeColumn, &QComboBox::activated, this, [this] { AtHandlerBoundary([this] { ReadHeader(); }); });

  Channels = new QTreeWidget;
  Channels->setColumnCount(4);
  Channels->setHeaderLabels({QStringLiteral("Channel"), QStringLiteral("Type"), QStringLiteral("Unit"),
                             QStringLiteral("Rate")});
  Channels->setRootIsDecorated(false);
  Channels->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  Channels->setToolTip(QStringLiteral("The ticked channels are the run's series, in this order; the trigger "
                                      "channels are left out unless ticked. Channels of one rate go together: "
                                      "ticking one of another rate unticks the others."));
  grid->addWidget(Channels, 2, 0, 1, 4);
  grid->setRowStretch(2, 1);
  // itemChanged also fires on programmatic setCheckState; ChannelTicked ignores those calls
  // through ticking_.
  connect(Channels, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) {
    AtHandlerBoundary([this, item] { ChannelTicked(item); });
  });

  auto* events_label = new QLabel(QStringLiteral("Trials at events"));
  grid->addWidget(events_label, 3, 0, Qt::AlignTop);
  Events = new QListWidget;
  Events->setFixedHeight(58);
  Events->setEnabled(false);
  Events->setToolTip(QStringLiteral("The events of the recording by description, with their counts. With one or "
                                    "more ticked the run is one model pooled over the trials around those events, "
                                    "from T_min to T_max; a trial that leaves the recording is left out."));
  grid->addWidget(Events, 3, 1, 1, 3);
  auto* span = new QHBoxLayout;
  span->setSpacing(6);
  // Each box uses the C locale, so the decimal mark is always a dot. It takes −3600 to 3600
  // seconds in steps of 0.1 with three decimals, and stays disabled until ShowEvents finds events
  // to choose.
  const auto seconds = [span](const QString& name, double value) {
    span->addWidget(new QLabel(name));
    auto* box = new QDoubleSpinBox;
    box->setMinimumWidth(96);
    box->setLocale(QLocale::c());
    box->setDecimals(3);
    box->setRange(-3600, 3600);
    box->setSingleStep(0.1);
    box->setSuffix(QStringLiteral(" s"));
    box->setValue(value);
    box->setEnabled(false);
    span->addWidget(box);
    return box;
  };
  TMin = seconds(QStringLiteral("T_min"), -0.2);
  span->addSpacing(12);
  TMax = seconds(QStringLiteral("T_max"), 0.5);
  span->addStretch(1);
  TMin->setToolTip(QStringLiteral("Where each trial starts, in seconds from its event (negative: before it)."));
  TMax->setToolTip(QStringLiteral("Where each trial ends, in seconds from its event, that sample included."));
  // A trial ends where it starts or after.
  TMin->setMaximum(TMax->value());
  TMax->setMinimum(TMin->value());
  connect(TMin, &QDoubleSpinBox::valueChanged, TMax, &QDoubleSpinBox::setMinimum);
  connect(TMax, &QDoubleSpinBox::valueChanged, TMin, &QDoubleSpinBox::setMaximum);
  EventNote = new QLabel;
  EventNote->setWordWrap(true);
  grid->addWidget(EventNote, 4, 0);
  grid->addLayout(span, 4, 1, 1, 3);

  AutoOrder = new QCheckBox(QStringLiteral("Choose the order automatically, by"));
  AutoOrder->setToolTip(QStringLiteral("The order with the least criterion in the order table, in place of "
                                       "\"AR order\"."));
  grid->addWidget(AutoOrder, 5, 0, 1, 1);
  OrderCriterion = new QComboBox;
  // The name is shown in capitals; the item data holds the enum value that Options() reads back.
  for (const Criterion criterion : kCriteria) {
    OrderCriterion->addItem(QString::fromLatin1(CriterionName(criterion).data(),
                                                static_cast<int>(CriterionName(criterion).size()))
                                .toUpper(),
                            static_cast<int>(criterion));
  }
  OrderCriterion->setEnabled(false);
  grid->addWidget(OrderCriterion, 5, 1);
  ChosenOrder = new QLabel;
  grid->addWidget(ChosenOrder, 5, 2, 1, 2);
  connect(AutoOrder, &QCheckBox::toggled, this, [this](bool on) {
    OrderCriterion->setEnabled(on);
    // The order reported by the last run no longer applies once the choice changes.
    ChosenOrder->clear();
    emit autoOrderChanged(on);
  });

  Significance = new QCheckBox(QStringLiteral("Significance (asymptotic), α ="));
  Significance->setToolTip(QStringLiteral("The null thresholds of iCoh and gPDC at this level, written as "
                                          "NAME-iCoh-threshold.txt and NAME-gPDC-threshold.txt."));
  grid->addWidget(Significance, 6, 0);
  Alpha = new QDoubleSpinBox;
  Alpha->setLocale(QLocale::c());
  Alpha->setDecimals(4);
  Alpha->setRange(0.0001, 0.5);
  Alpha->setSingleStep(0.01);
  Alpha->setValue(0.01);
  Alpha->setEnabled(false);
  grid->addWidget(Alpha, 6, 1);
  connect(Significance, &QCheckBox::toggled, Alpha, &QWidget::setEnabled);

  grid->addWidget(new QLabel(QStringLiteral("Output folder")), 7, 0);
  OutputFolder = new QLineEdit;
  OutputFolder->setPlaceholderText(QStringLiteral("beside the sample file"));
  grid->addWidget(OutputFolder, 7, 1, 1, 2);
  ChooseFolder = new QPushButton(QStringLiteral("Choose…"));
  ChooseFolder->setAutoDefault(false);
  grid->addWidget(ChooseFolder, 7, 3);
  connect(ChooseFolder, &QPushButton::clicked, this, [this] { AtHandlerBoundary([this] { ChooseOutputFolder(); }); });
  grid->setColumnStretch(2, 1);
}

// Resets the header, the defaults and job_; dropping job_ makes any header read still running be
// ignored when it finishes.
void RecordingOptions::SetFile(const std::string& path) {
  path_ = path;
  header_.reset();
  defaultChannels_.clear();
  job_.reset();
  if (body_ == nullptr) return;
  Channels->clear();
  Events->clear();
  Events->setEnabled(false);
  TMin->setEnabled(false);
  TMax->setEnabled(false);
  EventNote->clear();
  TimeColumn->clear();
  TimeColumn->addItem(QStringLiteral("none"));
  TimeColumn->setEnabled(false);
  InputFormat format = InputFormat::kText;
  try {
    // May throw, for example on a file it cannot classify; the message then stands in the status
    // line, and no header is read.
    format = ChooseInputFormat(path, "");
  } catch (const std::exception& error) {
    Status->setText(QString::fromLocal8Bit(error.what()));
    delimited_ = false;
    return;
  }
  delimited_ = format == InputFormat::kCsv || format == InputFormat::kTsv;
  // Plain text has no header to read, so the channel list stays empty.
  if (format == InputFormat::kText) {
    Status->setText(QStringLiteral("A plain-text file names no channels: the channels and the time column are "
                                   "those of recordings (EDF, BDF, GDF, BrainVision, CSV, TSV)."));
    return;
  }
  ReadHeader();
}

// Each call makes a fresh job and puts it in job_, so the result of any earlier job is dropped on
// arrival.
void RecordingOptions::ReadHeader() {
  auto job = std::make_shared<HeaderJob>();
  job->path = path_;
  job->format = ChooseInputFormat(path_, "");
  // Index 0 is "none", meaning no time column.
  if (TimeColumn->currentIndex() > 0) job->time_column = TimeColumn->currentText().toStdString();
  job_ = job;
  header_.reset();
  Channels->clear();
  Channels->setEnabled(false);
  Events->clear();
  Events->setEnabled(false);
  TMin->setEnabled(false);
  TMax->setEnabled(false);
  Status->setText(QStringLiteral("Reading the channels of %1…").arg(QFile::decodeName(path_.c_str())));
  // The worker captures only the shared job and not this, so it touches no widget.
  QThread* thread = QThread::create([job] {
    try {
      job->header = OpenRecording(job->path, job->format, job->time_column)->header();
    } catch (const std::exception& error) {
      job->failure = error.what();
    } catch (...) {
      job->failure = "an unknown fault";
    }
  });
  // Parenting the thread lets the destructor find it and wait for it.
  thread->setParent(this);
  connect(
      thread, &QThread::finished, this,
      [this, job] {
        // A stale job is ignored: choose file A, then file B before A is read, and A's result
        // never reaches the widgets.
        if (job != job_) return;
        job_.reset();
        AtHandlerBoundary([this, job] {
          if (job->header) {
            ShowHeader(*job->header);
          } else {
            Status->setText(QStringLiteral("error in file: ") + QString::fromLocal8Bit(job->failure.c_str()));
          }
        });
      },
      Qt::QueuedConnection);
  // Each thread deletes itself once it is done, so only running threads remain children of the
  // panel.
  connect(thread, &QThread::finished, thread, &QObject::deleteLater);
  thread->start();
}

void RecordingOptions::ShowHeader(const RecordingHeader& header) {
  header_ = header;
  // Without a time column every column of a delimited file is listed: any
  // of them may be the time.
  if (delimited_ && TimeColumn->currentIndex() <= 0 && TimeColumn->count() == 1) {
    for (const ChannelHeader& channel : header.channels) TimeColumn->addItem(QString::fromStdString(channel.name));
  }
  TimeColumn->setEnabled(delimited_);
  defaultChannels_.clear();
  try {
    // An empty request asks for the default selection; when that throws, every channel that is not
    // a stimulus type is ticked instead.
    defaultChannels_ = ChooseChannels({}, header).selection.channels;
  } catch (const std::invalid_argument&) {
    // Channels of several rates, or triggers alone: the ticks say which.
    for (std::size_t k = 0; k < header.channels.size(); ++k)
      if (!IsStimulusType(header.channels[k].type)) defaultChannels_.push_back(static_cast<int32_t>(k));
  }
  // Suppresses ChannelTicked while the rows are filled; otherwise the first tick of each rate
  // would untick the others.
  ticking_ = true;
  Channels->clear();
  for (std::size_t k = 0; k < header.channels.size(); ++k) {
    const ChannelHeader& channel = header.channels[k];
    auto* item = new QTreeWidgetItem(Channels, {QString::fromStdString(channel.name), TypeText(channel.type),
                                                QString::fromStdString(channel.unit), RateText(channel.rate_hz)});
    const bool ticked =
        std::find(defaultChannels_.begin(), defaultChannels_.end(), static_cast<int32_t>(k)) != defaultChannels_.end();
    item->setCheckState(0, ticked ? Qt::Checked : Qt::Unchecked);
    item->setData(0, kIndexRole, static_cast<int>(k));
  }
  ticking_ = false;
  Channels->setEnabled(true);
  ShowEvents(header);
  emit channelCountChanged(TickedCount());
  const QString format = QString::fromStdString(header.format).toUpper();
  Status->setText(QStringLiteral("%1 with %2 channels; the ticked ones are the run's series.")
                      .arg(format)
                      .arg(header.channels.size()));
}

void RecordingOptions::ShowEvents(const RecordingHeader& header) {
  Events->clear();
  // An epoched recording's epochs are already its trials, so its events cannot be chosen to make
  // trials.
  const bool epoched = !header.trial_lengths.empty();
  for (const auto& [description, count] : EventCounts(header.events)) {
    // Each description is listed once with its count, for example "stim (12)"; the bare
    // description is stored for Options().
    auto* item = new QListWidgetItem(QStringLiteral("%1 (%2)").arg(QString::fromStdString(description)).arg(count),
                                     Events);
    item->setData(kIndexRole, QString::fromStdString(description));
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  }
  const bool choice = !epoched && Events->count() > 0;
  Events->setEnabled(choice);
  TMin->setEnabled(choice);
  TMax->setEnabled(choice);
  if (epoched) {
    EventNote->setText(QStringLiteral("epoched: its %1 epochs are the trials").arg(header.trial_lengths.size()));
  } else if (!choice) {
    EventNote->setText(QStringLiteral("the recording has no events"));
  } else {
    EventNote->setText(QStringLiteral("ticked: one model over the trials around them"));
  }
}

int RecordingOptions::TickedCount() const {
  int count = 0;
  for (int row = 0; row < Channels->topLevelItemCount(); ++row)
    if (Channels->topLevelItem(row)->checkState(0) == Qt::Checked) ++count;
  return count;
}

// Unticking only updates the count. Ticking a channel unticks every ticked one of another rate or
// length: with the 256 Hz channels ticked, ticking a 512 Hz channel leaves only that one ticked.
void RecordingOptions::ChannelTicked(QTreeWidgetItem* item) {
  if (ticking_ || !header_) return;
  if (item->checkState(0) != Qt::Checked) {
    emit channelCountChanged(TickedCount());
    return;
  }
  // One rate at a time: a channel of another rate unticks the others.
  const ChannelHeader& ticked = header_->channels[static_cast<std::size_t>(item->data(0, kIndexRole).toInt())];
  ticking_ = true;
  for (int row = 0; row < Channels->topLevelItemCount(); ++row) {
    QTreeWidgetItem* other = Channels->topLevelItem(row);
    const ChannelHeader& channel = header_->channels[static_cast<std::size_t>(other->data(0, kIndexRole).toInt())];
    if (other->checkState(0) == Qt::Checked && !SameRate(channel, ticked)) other->setCheckState(0, Qt::Unchecked);
  }
  ticking_ = false;
  emit channelCountChanged(TickedCount());
}

void RecordingOptions::ChooseOutputFolder() {
  // Opens at the folder already typed; a cancelled dialog leaves the field unchanged.
  QFileDialog dialog(window(), QStringLiteral("Output folder"), OutputFolder->text());
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  if (!Modals().fileDialog(dialog)) return;
  const QStringList chosen = dialog.selectedFiles();
  if (!chosen.isEmpty()) OutputFolder->setText(chosen.first());
}

RunOptions RecordingOptions::Options() const {
  RunOptions options;
  // A closed panel returns default options, so the run goes as if the panel did not exist.
  if (!IsOpen()) return options;
  if (TimeColumn->currentIndex() > 0) options.time_column = TimeColumn->currentText().toStdString();
  if (header_) {
    std::vector<int32_t> ticked;
    for (int row = 0; row < Channels->topLevelItemCount(); ++row) {
      const QTreeWidgetItem* item = Channels->topLevelItem(row);
      if (item->checkState(0) == Qt::Checked) ticked.push_back(item->data(0, kIndexRole).toInt());
    }
    // Rows follow header order, so ticks that equal the defaults leave channels unset. With
    // defaults {0,1,2}, unticking 1 gives channels {0,2}.
    if (ticked != defaultChannels_) options.channels = std::move(ticked);
  }
  // isEnabledTo reflects whether ShowEvents allowed an event choice, regardless of whether the
  // body is visible.
  if (header_ && Events->isEnabledTo(this)) {
    EventTrials trials;
    for (int row = 0; row < Events->count(); ++row) {
      const QListWidgetItem* item = Events->item(row);
      if (item->checkState() == Qt::Checked) trials.descriptions.push_back(item->data(kIndexRole).toString().toStdString());
    }
    // With no event ticked, the run has no event trials and the T_min and T_max values are not
    // used.
    if (!trials.descriptions.empty()) {
      trials.events = header_->events;
      trials.tmin_s = TMin->value();
      trials.tmax_s = TMax->value();
      options.event_trials = std::move(trials);
    }
  }
  if (AutoOrder->isChecked()) options.auto_order = static_cast<Criterion>(OrderCriterion->currentData().toInt());
  if (Significance->isChecked()) options.alpha = Alpha->value();
  // Surrounding spaces are dropped and the name is encoded for the file system; an empty field
  // leaves the output beside the sample file, as the placeholder says.
  options.output_folder = QFile::encodeName(OutputFolder->text().trimmed()).toStdString();
  return options;
}

void RecordingOptions::ShowChosenOrder(int32_t order) {
  // Nothing is shown while ChosenOrder is null.
  if (ChosenOrder != nullptr) ChosenOrder->setText(QStringLiteral("the last run chose order %1").arg(order));
}

}  // namespace arflow
