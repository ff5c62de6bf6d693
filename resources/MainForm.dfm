object FrmMain: TFrmMain
  Left = 591
  Top = 533
  Width = 698
  Height = 367
  Caption = 'ZA dizudu'
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -13
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  Position = poDefault
  OnCreate = FormCreate
  OnDestroy = FormDestroy
  PixelsPerInch = 120
  TextHeight = 16
  object OneInstance: TOneInstance
    UseHaltToExit = True
    OnInstanceStarted = OneInstanceInstanceStarted
    Left = 20
    Top = 8
  end
end
