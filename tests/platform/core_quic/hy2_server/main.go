// A Hysteria 2 server for the core's tests, on quic-go: HTTP/3 POST /auth answered 233 (or 404
// for a wrong password), TCP requests on bidirectional streams (0x401), UDP sessions in
// datagrams with fragments put back together, Salamander over every UDP datagram. It listens on
// several UDP ports of 127.0.0.1 as one endpoint (a client hops among them) and answers each
// connection through the port and address its latest packet came from. It is ready once its
// TCP port -ready accepts.
package main

import (
	"context"
	"crypto/tls"
	"encoding/binary"
	"errors"
	"flag"
	"fmt"
	"io"
	"log"
	"net"
	"net/http"
	"os"
	"strconv"
	"strings"
	"sync"
	"time"

	"github.com/lucas-clemente/quic-go"
	"github.com/lucas-clemente/quic-go/http3"
	"golang.org/x/crypto/blake2b"
)

const cidLength = 4 // the server's connection IDs, which route a packet to its connection

var (
	password  = flag.String("password", "", "the Hysteria-Auth value taken")
	obfsKey   = flag.String("obfs-password", "", "Salamander's key; none: no obfuscation")
	relayUDP  = flag.Bool("udp", true, "relay UDP (hysteria-udp)")
	portList  = flag.String("ports", "", "UDP ports of 127.0.0.1, comma-separated")
	readyPort = flag.Int("ready", 0, "a TCP port that accepts once the server is up")
	certFile  = flag.String("cert", "", "certificate (PEM)")
	keyFile   = flag.String("key", "", "key (PEM)")
	hopLog    = flag.String("hops", "", "a file that gets a line \"port N\" each time a connection moves to server port N")
)

// --- Salamander

func salamander(key, salt, data []byte) {
	h := blake2b.Sum256(append(append([]byte{}, key...), salt...))
	for i := range data {
		data[i] ^= h[i%32]
	}
}

// --- several UDP ports as one packet connection

type route struct {
	sock *net.UDPConn
	addr *net.UDPAddr
}

type packet struct {
	data []byte
	from *net.UDPAddr
	sock *net.UDPConn
}

type multiConn struct {
	socks  []*net.UDPConn
	in     chan packet
	mu     sync.Mutex
	first  map[string]string // a server connection ID -> the address its connection began from
	routes map[string]route  // the address a connection began from -> where it is now
	closed chan struct{}
}

func newMultiConn(ports []int) (*multiConn, error) {
	m := &multiConn{in: make(chan packet, 1024), first: map[string]string{}, routes: map[string]route{}, closed: make(chan struct{})}
	for _, p := range ports {
		s, err := net.ListenUDP("udp", &net.UDPAddr{IP: net.IPv4(127, 0, 0, 1), Port: p})
		if err != nil {
			return nil, err
		}
		s.SetReadBuffer(4 << 20)
		s.SetWriteBuffer(4 << 20)
		m.socks = append(m.socks, s)
		go m.read(s)
	}
	return m, nil
}

func (m *multiConn) read(s *net.UDPConn) {
	for {
		buf := make([]byte, 2048)
		n, from, err := s.ReadFromUDP(buf)
		if err != nil {
			return
		}
		data := buf[:n]
		if *obfsKey != "" {
			if n < 8 {
				continue
			}
			salamander([]byte(*obfsKey), data[:8], data[8:])
			data = data[8:]
		}
		m.note(data, from, s)
		m.in <- packet{data, from, s}
	}
}

// Where the connection of this packet is reached now.
func (m *multiConn) note(data []byte, from *net.UDPAddr, s *net.UDPConn) {
	m.mu.Lock()
	defer m.mu.Unlock()
	origin := from.String()
	if len(data) > cidLength && data[0]&0x80 == 0 {
		cid := string(data[1 : 1+cidLength])
		if o, ok := m.first[cid]; ok {
			origin = o
		} else {
			m.first[cid] = origin
		}
	}
	if old, ok := m.routes[origin]; ok && old.sock != s && *hopLog != "" {
		if f, err := os.OpenFile(*hopLog, os.O_APPEND|os.O_CREATE|os.O_WRONLY, 0o600); err == nil {
			fmt.Fprintf(f, "port %d\n", s.LocalAddr().(*net.UDPAddr).Port)
			f.Close()
		}
	}
	m.routes[origin] = route{s, from}
}

func (m *multiConn) ReadFrom(p []byte) (int, net.Addr, error) {
	select {
	case pk := <-m.in:
		return copy(p, pk.data), pk.from, nil
	case <-m.closed:
		return 0, nil, net.ErrClosed
	}
}

func (m *multiConn) WriteTo(p []byte, addr net.Addr) (int, error) {
	m.mu.Lock()
	r, ok := m.routes[addr.String()]
	m.mu.Unlock()
	if !ok {
		r = route{m.socks[0], addr.(*net.UDPAddr)}
	}
	out := p
	if *obfsKey != "" {
		out = make([]byte, 8+len(p))
		binary.BigEndian.PutUint64(out[:8], uint64(time.Now().UnixNano()))
		copy(out[8:], p)
		salamander([]byte(*obfsKey), out[:8], out[8:])
	}
	if _, err := r.sock.WriteToUDP(out, r.addr); err != nil {
		return 0, err
	}
	return len(p), nil
}

func (m *multiConn) Close() error {
	close(m.closed)
	for _, s := range m.socks {
		s.Close()
	}
	return nil
}
func (m *multiConn) LocalAddr() net.Addr                { return m.socks[0].LocalAddr() }
func (m *multiConn) SetDeadline(t time.Time) error      { return nil }
func (m *multiConn) SetReadDeadline(t time.Time) error  { return nil }
func (m *multiConn) SetWriteDeadline(t time.Time) error { return nil }

// --- wire

func readVarint(r io.Reader) (uint64, error) {
	var b [8]byte
	if _, err := io.ReadFull(r, b[:1]); err != nil {
		return 0, err
	}
	n := 1 << (b[0] >> 6)
	if _, err := io.ReadFull(r, b[1:n]); err != nil {
		return 0, err
	}
	v := uint64(b[0] & 0x3f)
	for i := 1; i < n; i++ {
		v = v<<8 | uint64(b[i])
	}
	return v, nil
}

func putVarint(out []byte, v uint64) []byte {
	switch {
	case v < 1<<6:
		return append(out, byte(v))
	case v < 1<<14:
		return append(out, 0x40|byte(v>>8), byte(v))
	default:
		return append(out, 0x80|byte(v>>24), byte(v>>16), byte(v>>8), byte(v))
	}
}

// --- connections

type server struct {
	mu     sync.Mutex
	authed map[string]bool // by the address a connection began from
}

func (s *server) isAuthed(conn quic.Connection) bool {
	s.mu.Lock()
	defer s.mu.Unlock()
	return s.authed[conn.RemoteAddr().String()]
}

func (s *server) auth(w http.ResponseWriter, r *http.Request) {
	if r.Method != http.MethodPost || r.Host != "hysteria" || r.Header.Get("Hysteria-Auth") != *password {
		http.NotFound(w, r)
		return
	}
	s.mu.Lock()
	s.authed[r.RemoteAddr] = true
	s.mu.Unlock()
	log.Printf("auth from %s, client rx %s", r.RemoteAddr, r.Header.Get("Hysteria-CC-RX"))
	w.Header().Set("Hysteria-UDP", strconv.FormatBool(*relayUDP))
	w.Header().Set("Hysteria-CC-RX", "auto")
	w.Header().Set("Hysteria-Padding", strings.Repeat("p", 77))
	w.WriteHeader(233)
}

func reply(str quic.Stream, ok bool, message string) error {
	out := []byte{1}
	if ok {
		out[0] = 0
	}
	out = putVarint(out, uint64(len(message)))
	out = append(out, message...)
	out = putVarint(out, 5)
	out = append(out, "ppppp"...)
	_, err := str.Write(out)
	return err
}

func (s *server) tcp(str quic.Stream) {
	defer str.Close()
	n, err := readVarint(str)
	if err != nil || n > 2048 {
		str.CancelRead(0)
		return
	}
	addr := make([]byte, n)
	if _, err := io.ReadFull(str, addr); err != nil {
		return
	}
	pad, err := readVarint(str)
	if err != nil || pad > 4096 {
		return
	}
	if _, err := io.CopyN(io.Discard, str, int64(pad)); err != nil {
		return
	}
	target, err := net.DialTimeout("tcp", string(addr), 5*time.Second)
	if err != nil {
		reply(str, false, err.Error())
		return
	}
	defer target.Close()
	if reply(str, true, "") != nil {
		return
	}
	done := make(chan struct{})
	go func() {
		io.Copy(target, str)
		target.(*net.TCPConn).CloseWrite()
		close(done)
	}()
	io.Copy(str, target)
	str.Close()
	<-done
}

type reassembly struct {
	packet uint16
	parts  [][]byte
	have   int
	addr   string
}

type udpSession struct {
	sock   *net.UDPConn
	nextID uint16
}

// One connection's datagrams: each session a UDP socket of its own (full cone).
func (s *server) datagrams(conn quic.Connection) {
	sessions := map[uint32]*udpSession{}
	partial := map[uint32]*reassembly{}
	var mu sync.Mutex
	defer func() {
		for _, u := range sessions {
			u.sock.Close()
		}
	}()
	for {
		msg, err := conn.ReceiveMessage()
		if err != nil {
			return
		}
		if !s.isAuthed(conn) || !*relayUDP || len(msg) < 9 {
			continue
		}
		id := binary.BigEndian.Uint32(msg[0:4])
		pid := binary.BigEndian.Uint16(msg[4:6])
		frag, count := msg[6], msg[7]
		rest := msg[8:]
		r := &bytesReader{rest, 0}
		alen, err := readVarint(r)
		if err != nil || int(alen) > len(rest)-r.at || count == 0 || frag >= count {
			continue
		}
		addr := string(rest[r.at : r.at+int(alen)])
		payload := rest[r.at+int(alen):]
		if count > 1 {
			p := partial[id]
			if p == nil || p.packet != pid || len(p.parts) != int(count) {
				p = &reassembly{packet: pid, parts: make([][]byte, count), addr: addr}
				partial[id] = p
			}
			if p.parts[frag] != nil {
				continue
			}
			p.parts[frag] = append([]byte{}, payload...)
			p.have++
			if p.have < int(count) {
				continue
			}
			payload = nil
			for _, part := range p.parts {
				payload = append(payload, part...)
			}
			addr = p.addr
			delete(partial, id)
		}
		u := sessions[id]
		if u == nil {
			sock, err := net.ListenUDP("udp", &net.UDPAddr{IP: net.IPv4(127, 0, 0, 1)})
			if err != nil {
				continue
			}
			u = &udpSession{sock: sock}
			sessions[id] = u
			go s.answers(conn, id, u, &mu)
		}
		to, err := net.ResolveUDPAddr("udp", addr)
		if err != nil {
			continue
		}
		u.sock.WriteToUDP(payload, to)
	}
}

const datagramRoom = 1100 // bytes of a message the server sends in one datagram

func (s *server) answers(conn quic.Connection, id uint32, u *udpSession, mu *sync.Mutex) {
	buf := make([]byte, 65536)
	for {
		n, from, err := u.sock.ReadFromUDP(buf)
		if err != nil {
			return
		}
		addr := from.String()
		head := 8 + 2 + len(addr)
		room := datagramRoom - head
		count := (n + room - 1) / room
		if count == 0 {
			count = 1
		}
		mu.Lock()
		pid := u.nextID
		u.nextID++
		mu.Unlock()
		for i := 0; i < count; i++ {
			end := (i + 1) * room
			if end > n {
				end = n
			}
			out := binary.BigEndian.AppendUint32(nil, id)
			out = binary.BigEndian.AppendUint16(out, pid)
			out = append(out, byte(i), byte(count))
			out = putVarint(out, uint64(len(addr)))
			out = append(out, addr...)
			out = append(out, buf[i*room:end]...)
			if err := conn.SendMessage(out); err != nil {
				log.Printf("datagram: %v", err)
			}
		}
	}
}

type bytesReader struct {
	b  []byte
	at int
}

func (r *bytesReader) Read(p []byte) (int, error) {
	if r.at >= len(r.b) {
		return 0, io.EOF
	}
	n := copy(p, r.b[r.at:])
	r.at += n
	return n, nil
}

// The listener's connections, each with its datagram loop started.
type listener struct {
	quic.EarlyListener
	s *server
}

func (l listener) Accept(ctx context.Context) (quic.EarlyConnection, error) {
	conn, err := l.EarlyListener.Accept(ctx)
	if err == nil {
		go l.s.datagrams(conn)
	}
	return conn, err
}

func main() {
	flag.Parse()
	var ports []int
	for _, p := range strings.Split(*portList, ",") {
		n, err := strconv.Atoi(strings.TrimSpace(p))
		if err != nil {
			log.Fatalf("ports: %v", err)
		}
		ports = append(ports, n)
	}
	cert, err := tls.LoadX509KeyPair(*certFile, *keyFile)
	if err != nil {
		log.Fatal(err)
	}
	pc, err := newMultiConn(ports)
	if err != nil {
		log.Fatal(err)
	}
	tlsConf := &tls.Config{Certificates: []tls.Certificate{cert}, NextProtos: []string{"h3"}}
	qconf := &quic.Config{
		EnableDatagrams:                true,
		MaxIdleTimeout:                 30 * time.Second,
		ConnectionIDLength:             cidLength,
		InitialStreamReceiveWindow:     8 << 20,
		MaxStreamReceiveWindow:         8 << 20,
		InitialConnectionReceiveWindow: 20 << 20,
		MaxConnectionReceiveWindow:     20 << 20,
	}
	ln, err := quic.ListenEarly(pc, tlsConf, qconf)
	if err != nil {
		log.Fatal(err)
	}
	s := &server{authed: map[string]bool{}}
	mux := http.NewServeMux()
	mux.HandleFunc("/auth", s.auth)
	h3 := &http3.Server{
		Handler: mux,
		StreamHijacker: func(ft http3.FrameType, conn quic.Connection, str quic.Stream, err error) (bool, error) {
			if err != nil || ft != 0x401 {
				return false, nil
			}
			if !s.isAuthed(conn) {
				str.CancelRead(0x101)
				str.CancelWrite(0x101)
				return true, nil
			}
			go s.tcp(str)
			return true, nil
		},
	}
	ready, err := net.Listen("tcp", fmt.Sprintf("127.0.0.1:%d", *readyPort))
	if err != nil {
		log.Fatal(err)
	}
	go func() {
		for {
			c, err := ready.Accept()
			if err != nil {
				return
			}
			c.Close()
		}
	}()
	err = h3.ServeListener(listener{ln, s})
	if err != nil && !errors.Is(err, net.ErrClosed) {
		log.Fatal(err)
	}
}
