#pragma once
// Adding a certificate file to a system store and deleting a key provider's
// certificates from one, from the setup script.

#include "installer/model/multi_encoding_string.h"
#include "installer/model/setup_action.h"

// "RegCertFile" Src, StoreName (default "MY"): adds a DER certificate file.
class CRegCertFileAction : public CSetupAction {
  public:
    explicit CRegCertFileAction(CScriptElement* element);

  protected:
    ResultCode LoadAttributes() override;
    void FillDescription(CMultiEncodingString& text) override;
    ResultCode Perform(CInstallInfo* info) override;

    CMultiEncodingString m_strSrc;
    CMultiEncodingString m_strStoreName;
};

// "UnRegCert" StoreName, CertType ("RSA" and/or "SM2"), KeySpec ("KEYEXCHANGE"
// and/or "SIGNATURE"), CspName and CntName (optional filters): deletes the
// matching certificates bound to a key provider.
class CUnRegCertAction : public CSetupAction {
  public:
    explicit CUnRegCertAction(CScriptElement* element);

  protected:
    ResultCode LoadAttributes() override;
    void FillDescription(CMultiEncodingString& text) override;
    ResultCode Perform(CInstallInfo* info) override;

    CMultiEncodingString m_strStoreName;
    CMultiEncodingString m_strCertType;
    CMultiEncodingString m_strKeySpec;
    CMultiEncodingString m_strCspName;
    CMultiEncodingString m_strCntName;
};

// The masks of an UnRegCert element: substring tests, case-sensitive.
uint8_t CertTypeMaskOf(const wchar_t* certType);
uint8_t KeySpecMaskOf(const wchar_t* keySpec);

CSetupAction* CreateRegCertFileAction(CScriptElement* element);
CSetupAction* CreateUnRegCertAction(CScriptElement* element);
