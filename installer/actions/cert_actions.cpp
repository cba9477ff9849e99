#include "installer/actions/cert_actions.h"

#include <cwchar>

#include "installer/model/script_element.h"
#include "installer/sysops/cert_store.h"

namespace {

struct MaskWord {
    const wchar_t* word;
    uint8_t bit;
};

constexpr MaskWord kCertTypeWords[] = {{L"RSA", CERT_KEY_TYPE_RSA}, {L"SM2", CERT_KEY_TYPE_SM2}};
constexpr MaskWord kKeySpecWords[] = {{L"KEYEXCHANGE", CERT_KEY_SPEC_KEYEXCHANGE},
                                      {L"SIGNATURE", CERT_KEY_SPEC_SIGNATURE}};

template <size_t N>
uint8_t MaskOf(const wchar_t* text, const MaskWord (&words)[N]) {
    uint8_t mask = 0;
    if (!text) return mask;
    for (const auto& entry : words) {
        if (std::wcsstr(text, entry.word)) mask |= entry.bit;
    }
    return mask;
}

const wchar_t* FilterOf(const CMultiEncodingString& text) {
    return text.IsEmpty() || !*text.GetWide() ? nullptr : text.GetWide();
}

}  // namespace

uint8_t CertTypeMaskOf(const wchar_t* certType) {
    return MaskOf(certType, kCertTypeWords);
}

uint8_t KeySpecMaskOf(const wchar_t* keySpec) {
    return MaskOf(keySpec, kKeySpecWords);
}

CRegCertFileAction::CRegCertFileAction(CScriptElement* element) : CSetupAction(element) {}

ResultCode CRegCertFileAction::LoadAttributes() {
    RETURN_IF_FAILED(ReadRequiredText("Src", m_strSrc));
    if (!m_pElement->GetAttributeRaw("StoreName", nullptr)) {
        m_strStoreName.AssignW(L"MY");
        return RC_SUCCESS;
    }
    return ReadRequiredText("StoreName", m_strStoreName);
}

void CRegCertFileAction::FillDescription(CMultiEncodingString& text) {
    text.ReplaceAllW(L"$[src]", m_strSrc.GetWide());
    text.ReplaceAllW(L"$[store]", m_strStoreName.GetWide());
}

ResultCode CRegCertFileAction::Perform(CInstallInfo*) {
    return AddCertFileToStore(m_strSrc.GetWide(), m_strStoreName.GetWide());
}

CUnRegCertAction::CUnRegCertAction(CScriptElement* element) : CSetupAction(element) {}

ResultCode CUnRegCertAction::LoadAttributes() {
    RETURN_IF_FAILED(ReadRequiredText("StoreName", m_strStoreName));
    RETURN_IF_FAILED(ReadRequiredText("CertType", m_strCertType));
    RETURN_IF_FAILED(ReadRequiredText("KeySpec", m_strKeySpec));
    ReadOptionalText("CspName", m_strCspName);
    ReadOptionalText("CntName", m_strCntName);
    return RC_SUCCESS;
}

void CUnRegCertAction::FillDescription(CMultiEncodingString& text) {
    text.ReplaceAllW(L"$[store]", m_strStoreName.GetWide());
    text.ReplaceAllW(L"$[src]", m_strCertType.GetWide());
}

ResultCode CUnRegCertAction::Perform(CInstallInfo*) {
    return DeleteStoreCertificates(CertTypeMaskOf(m_strCertType.GetWide()),
                                   KeySpecMaskOf(m_strKeySpec.GetWide()), FilterOf(m_strCspName),
                                   FilterOf(m_strCntName), m_strStoreName.GetWide());
}

CSetupAction* CreateRegCertFileAction(CScriptElement* element) {
    return CreateActionOf<CRegCertFileAction>(element);
}

CSetupAction* CreateUnRegCertAction(CScriptElement* element) {
    return CreateActionOf<CUnRegCertAction>(element);
}
