#pragma once
// The chart picture control: auto-size takes the picture's natural size when
// a picture is assigned; stretch draws it scaled to fill the control.
#include <QImage>
#include <QWidget>

class TImageBox : public QWidget
{
    Q_OBJECT

public:
    explicit TImageBox(QWidget* parent = nullptr);

    const QImage& Picture() const { return picture_; }
    void SetPicture(const QImage& picture);
    bool AutoSize() const { return autoSize_; }
    // The size auto-size takes: the picture's, in units of the screen.
    QSize NaturalSize() const;
    void SetAutoSize(bool on);
    bool Stretch() const { return stretch_; }
    void SetStretch(bool on);

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QImage picture_;
    bool autoSize_ = true;
    bool stretch_ = false;
};
