// QVKAttachmentTableCell: an attachment row of the bug-form editor ("AttachmentCell"): the
// attachment's kind as an icon (a template image in the tint colour) and its gather state as the
// accessory: a "GATHER" button (a requirement gathered on the device), a red "REQUIRED" label (a
// requirement gathered on a computer), a spinner while gathering, a disclosure indicator once
// gathered, a grey "DONE" label after a failed gather; the add row shows its text in the tint
// colour and no accessory. Setting the state or the type redraws the row; a row of another type
// in state 0 keeps the accessory it had.
//
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

class QVKAttachmentTableCell : public orvo::TableViewCell {
public:
    QVKAttachmentTableCell(orvo::TableViewCellStyle style, std::string reuseIdentifier);

    std::int64_t gatherState() const { return gatherState_; }
    void setGatherState(std::int64_t gatherState);
    std::int64_t attachmentType() const { return attachmentType_; }
    void setAttachmentType(std::int64_t attachmentType);
    const std::function<void()>& gatherFunction() const { return gatherFunction_; }
    void setGatherFunction(std::function<void()> gatherFunction) {
        gatherFunction_ = std::move(gatherFunction);
    }

    const std::shared_ptr<orvo::ActivityIndicatorView>& spinner() const { return spinner_; }
    const std::shared_ptr<orvo::Button>& gatherButton() const { return gatherButton_; }
    const std::shared_ptr<orvo::Label>& gatherOnZeltaniLabel() const { return requiredLabel_; }
    const std::shared_ptr<orvo::Label>& doneLabel() const { return doneLabel_; }

    // The gather button's action.
    void gather();
    void updateCell();
    void showGatheringState();
    void showGatheredState();
    void showFailedToGatherState();
    void showButtonState();
    void showNotGatheredState();

    std::string className() const override { return "QVKAttachmentTableCell"; }

private:
    void commonInit();
    void showIcon();

    std::int64_t gatherState_ = 0;
    std::int64_t attachmentType_ = 0;
    std::function<void()> gatherFunction_;
    std::shared_ptr<orvo::ActivityIndicatorView> spinner_;
    std::shared_ptr<orvo::Button> gatherButton_;
    std::shared_ptr<orvo::Label> requiredLabel_;
    std::shared_ptr<orvo::Label> doneLabel_;
};
