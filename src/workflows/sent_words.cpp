#include "workflows/sent_words.h"

#include <utility>

namespace vozor::workflows {

SentWords::SentWords(QString text) : sent_(std::move(text)) {}

void SentWords::edited(qsizetype position, qsizetype removed, qsizetype added) {
    if (touched_) {
        return;
    }
    if (position + removed <= start_) {
        start_ += added - removed;
    } else if (position < start_ + sent_.size()) {
        touched_ = true;
    }
}

int SentWords::taken_from(const QString& current) const {
    // An editor whose text was set from outside may hold other words.
    if (!touched_ && start_ == 0 && current.startsWith(sent_)) {
        return static_cast<int>(sent_.size());
    }
    return 0;
}

}  // namespace vozor::workflows
