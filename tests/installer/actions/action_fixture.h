#pragma once
// One action element parsed from a small script, with its description table,
// as the action run hands them to an action.

#include <doctest.h>

#include <memory>
#include <string>

#include "installer/model/install_info.h"
#include "installer/model/script_element.h"
#include "installer/model/setup_action.h"
#include "platform/xml/xml_api.h"

class ActionScript {
  public:
    // element: the action element's XML; descriptions: the children of the
    // description table. The script is UTF-8 unless another encoding is named.
    explicit ActionScript(const std::string& element, const std::string& descriptions = "",
                          const char* encoding = "utf-8") {
        text_ = std::string("<?xml version=\"1.0\" encoding=\"") + encoding + "\"?><Config><Action>" +
                element + "</Action><ActionDescString>" + descriptions + "</ActionDescString></Config>";
        REQUIRE(LoadXmlBuffer(text_.c_str(), 0, &document_) == RC_SUCCESS);
        XmlNodeHandle config = nullptr;
        uint32_t count = 1;
        REQUIRE(GetXmlChildElements(document_, &config, &count) == RC_SUCCESS);
        XmlEncodingId encodingId = kXmlEncodingUtf8;
        GetXmlEncoding(document_, &encodingId);
        root_ = std::make_unique<CScriptElement>(config, encodingId, 1, nullptr);
        REQUIRE(root_->FindChild("Action"));
        element_ = root_->FindChild("Action")->FirstChild();
        REQUIRE(element_);
    }
    ~ActionScript() {
        root_.reset();
        FreeXmlDocument(document_);
    }
    ActionScript(const ActionScript&) = delete;
    ActionScript& operator=(const ActionScript&) = delete;

    CScriptElement* element() const { return element_; }
    CScriptElement* descriptions() const { return root_->FindChild("ActionDescString"); }

  private:
    std::string text_;
    XmlDocHandle document_ = nullptr;
    std::unique_ptr<CScriptElement> root_;
    CScriptElement* element_ = nullptr;
};

// An action made by its creator, deleted with the test (a new action has
// count 0 and belongs to its maker).
using ActionPtr = std::unique_ptr<CSetupAction>;

inline ActionPtr MakeAction(CSetupAction* (*creator)(CScriptElement*), const ActionScript& script) {
    ActionPtr action(creator(script.element()));
    REQUIRE(action);
    return action;
}

// Describe's result and text.
struct Described {
    ResultCode result;
    std::wstring text;
};

inline Described Describe(CSetupAction& action, const ActionScript& script) {
    CInstallInfo info;
    CMultiEncodingString text;
    const ResultCode result = action.Describe(script.descriptions(), &info, text);
    return {result, text.GetWide()};
}

inline ResultCode Execute(CSetupAction& action) {
    CInstallInfo info;
    return action.Execute(&info);
}

// A path or text written into a script (the test paths are ASCII).
inline std::string Narrow(const std::wstring& text) {
    return std::string(text.begin(), text.end());
}
