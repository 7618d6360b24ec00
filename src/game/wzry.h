#pragma once
// The Honor of Kings role and skin query object. It keeps the HTTP client it
// queries with and the area and system the seller chose; the query itself and
// its role records are added with the game-data code.

class CDownloader;

class CWzry {
public:
    void SetDownloader(CDownloader* downloader) { m_downloader = downloader; }
    CDownloader* Downloader() const { return m_downloader; }
    void SetAreaId(int id) { m_areaId = id; }
    int AreaId() const { return m_areaId; }
    // 1 Android, 2 iOS.
    void SetSystemType(int type) { m_systemType = type; }
    int SystemType() const { return m_systemType; }

private:
    CDownloader* m_downloader = nullptr;
    int m_areaId = 0;
    int m_systemType = 1;
};
