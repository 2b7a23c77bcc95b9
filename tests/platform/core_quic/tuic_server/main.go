// A TUIC v5 server on quic-go for the core's tests: it checks each connection's token with the
// TLS exporter, holds other commands until then, relays TCP streams and UDP associations (one
// socket per association ID, answered in the mode the association's first packet came in),
// and closes connections that do not authenticate in time or stay idle. It prints "port N" on
// stdout once it listens and its events on stderr, one a line.
package main

import (
	"bufio"
	"bytes"
	"context"
	"crypto/ecdsa"
	"crypto/elliptic"
	"crypto/rand"
	"crypto/subtle"
	"crypto/tls"
	"crypto/x509"
	"crypto/x509/pkix"
	"encoding/hex"
	"errors"
	"flag"
	"fmt"
	"io"
	"math/big"
	"net"
	"os"
	"strings"
	"sync"
	"sync/atomic"
	"time"

	"github.com/lucas-clemente/quic-go"
)

// The codes of the connection closes the server sends.
const (
	codeAuthFailed  = 0x101
	codeAuthTimeout = 0x102
	codeBadCommand  = 0x103
	codeIdle        = 0x104
	codeTargetError = 0x105 // a stream's reset when its target cannot be reached
	nativeLimit     = 1100  // bytes of a reply datagram: well inside one QUIC packet
)

var (
	users       = map[[16]byte][]byte{}
	authTimeout = flag.Duration("auth-timeout", 3*time.Second, "time to wait for Authenticate")
	idleTimeout = flag.Duration("idle", 10*time.Second, "time without commands or relayed bytes before closing")
	logMu       sync.Mutex
)

func event(format string, args ...any) {
	logMu.Lock()
	defer logMu.Unlock()
	fmt.Fprintf(os.Stderr, format+"\n", args...)
}

func main() {
	listen := flag.String("listen", "127.0.0.1:0", "UDP address to listen on")
	userList := flag.String("users", "", "uuid:password, comma separated")
	alpn := flag.String("alpn", "", "ALPN protocols, comma separated (none: any)")
	certFile := flag.String("cert", "", "certificate PEM (none: a self-signed one)")
	keyFile := flag.String("key", "", "key PEM")
	flag.Parse()
	for _, u := range strings.Split(*userList, ",") {
		id, password, ok := strings.Cut(u, ":")
		raw, err := hex.DecodeString(strings.ReplaceAll(id, "-", ""))
		if !ok || err != nil || len(raw) != 16 {
			fmt.Fprintln(os.Stderr, "bad user", u)
			os.Exit(2)
		}
		users[*(*[16]byte)(raw)] = []byte(password)
	}
	tlsConf := &tls.Config{MinVersion: tls.VersionTLS13}
	if *alpn != "" {
		tlsConf.NextProtos = strings.Split(*alpn, ",")
	}
	if *certFile != "" {
		cert, err := tls.LoadX509KeyPair(*certFile, *keyFile)
		if err != nil {
			fmt.Fprintln(os.Stderr, err)
			os.Exit(2)
		}
		tlsConf.Certificates = []tls.Certificate{cert}
	} else {
		tlsConf.Certificates = []tls.Certificate{selfSigned()}
	}
	conf := &quic.Config{
		EnableDatagrams:            true,
		MaxIdleTimeout:             *idleTimeout * 3, // the server's own idle close comes first
		MaxIncomingStreams:         1024,
		MaxIncomingUniStreams:      1024,
		MaxStreamReceiveWindow:     8 << 20,
		MaxConnectionReceiveWindow: 20 << 20,
	}
	ln, err := quic.ListenAddrEarly(*listen, tlsConf, conf)
	if err != nil {
		fmt.Fprintln(os.Stderr, err)
		os.Exit(2)
	}
	fmt.Printf("port %d\n", ln.Addr().(*net.UDPAddr).Port)
	os.Stdout.Sync()
	for {
		q, err := ln.Accept(context.Background())
		if err != nil {
			return
		}
		go serve(q)
	}
}

func selfSigned() tls.Certificate {
	key, _ := ecdsa.GenerateKey(elliptic.P256(), rand.Reader)
	tmpl := &x509.Certificate{
		SerialNumber: big.NewInt(1),
		Subject:      pkix.Name{CommonName: "localhost"},
		NotBefore:    time.Now().Add(-time.Hour),
		NotAfter:     time.Now().Add(24 * time.Hour),
		DNSNames:     []string{"localhost"},
		IPAddresses:  []net.IP{net.IPv4(127, 0, 0, 1)},
	}
	der, _ := x509.CreateCertificate(rand.Reader, tmpl, tmpl, &key.PublicKey, key)
	return tls.Certificate{Certificate: [][]byte{der}, PrivateKey: key}
}

type association struct {
	socket *net.UDPConn
	native bool // replies as datagrams; else a unidirectional stream each
	nextID uint16
}

type connection struct {
	q        quic.EarlyConnection
	authed   chan struct{}
	authOnce sync.Once
	active   atomic.Int64 // unix nanoseconds of the last command or relayed bytes
	mu       sync.Mutex
	assocs   map[uint16]*association
	frags    reassembly
}

func serve(q quic.EarlyConnection) {
	c := &connection{q: q, authed: make(chan struct{}), assocs: map[uint16]*association{}, frags: reassembly{}}
	c.touch()
	event("connection %s", q.RemoteAddr())
	time.AfterFunc(*authTimeout, func() {
		select {
		case <-c.authed:
		case <-q.Context().Done():
		default:
			event("authentication timeout")
			q.CloseWithError(codeAuthTimeout, "authentication timeout")
		}
	})
	go c.watchIdle()
	go c.acceptUni()
	go c.acceptBidi()
	go c.receiveDatagrams()
	<-q.Context().Done()
	c.mu.Lock()
	for _, a := range c.assocs {
		a.socket.Close()
	}
	c.mu.Unlock()
}

func (c *connection) touch() { c.active.Store(time.Now().UnixNano()) }

func (c *connection) watchIdle() {
	t := time.NewTicker(200 * time.Millisecond)
	defer t.Stop()
	for {
		select {
		case <-c.q.Context().Done():
			return
		case <-t.C:
			if time.Since(time.Unix(0, c.active.Load())) > *idleTimeout {
				event("idle timeout")
				c.q.CloseWithError(codeIdle, "idle timeout")
				return
			}
		}
	}
}

// Whether the connection authenticated (false when it closed first).
func (c *connection) waitAuth() bool {
	select {
	case <-c.authed:
		return true
	case <-c.q.Context().Done():
		return false
	}
}

func (c *connection) refuse(err error) {
	// A read cut short (the connection's close, a reset) is no command at all.
	var bad protocolError
	if !errors.As(err, &bad) {
		return
	}
	event("bad command: %v", err)
	c.q.CloseWithError(codeBadCommand, "bad command: "+err.Error())
}

func (c *connection) authenticate(cmd command) {
	select {
	case <-c.q.HandshakeComplete().Done():
	case <-c.q.Context().Done():
		return
	}
	password, known := users[cmd.uuid]
	var want []byte
	if known {
		var err error
		state := c.q.ConnectionState().TLS.ConnectionState
		want, err = state.ExportKeyingMaterial(string(cmd.uuid[:]), password, 32)
		known = err == nil
	}
	if !known || subtle.ConstantTimeCompare(want, cmd.token[:]) != 1 {
		event("authentication failed")
		c.q.CloseWithError(codeAuthFailed, "authentication failed")
		return
	}
	c.authOnce.Do(func() {
		event("authenticated")
		close(c.authed)
	})
}

func (c *connection) acceptUni() {
	for {
		s, err := c.q.AcceptUniStream(context.Background())
		if err != nil {
			return
		}
		c.touch()
		go func() {
			cmd, err := readCommand(bufio.NewReader(s))
			if err != nil {
				c.refuse(err)
				return
			}
			switch cmd.kind {
			case cmdAuth:
				c.authenticate(cmd)
			case cmdPacket:
				if c.waitAuth() {
					c.packet(cmd.pkt, false)
				}
			case cmdDissoc:
				if c.waitAuth() {
					c.dissociate(cmd.assoc)
				}
			default:
				c.refuse(malformed("command %d on a unidirectional stream", cmd.kind))
			}
		}()
	}
}

func (c *connection) acceptBidi() {
	for {
		s, err := c.q.AcceptStream(context.Background())
		if err != nil {
			return
		}
		c.touch()
		go c.relay(s)
	}
}

// Bytes one way, each read counted as activity; the writer's end closed after.
type activeCopy struct {
	c *connection
	w io.Writer
}

func (a activeCopy) Write(b []byte) (int, error) {
	a.c.touch()
	return a.w.Write(b)
}

func (c *connection) relay(s quic.Stream) {
	r := bufio.NewReader(s)
	cmd, err := readCommand(r)
	if err == nil && cmd.kind != cmdConnect {
		err = malformed("command %d on a bidirectional stream", cmd.kind)
	}
	if err != nil {
		c.refuse(err)
		return
	}
	if !c.waitAuth() {
		return
	}
	target, err := net.DialTimeout("tcp", cmd.target, 5*time.Second)
	if err != nil {
		event("connect %s: %v", cmd.target, err)
		s.CancelRead(codeTargetError)
		s.CancelWrite(codeTargetError)
		return
	}
	event("connect %s", cmd.target)
	tcp := target.(*net.TCPConn)
	done := make(chan struct{})
	go func() {
		io.Copy(activeCopy{c, tcp}, r)
		tcp.CloseWrite()
		close(done)
	}()
	io.Copy(activeCopy{c, s}, tcp)
	s.Close()
	<-done
	tcp.Close()
}

func (c *connection) receiveDatagrams() {
	for {
		b, err := c.q.ReceiveMessage()
		if err != nil {
			return
		}
		c.touch()
		cmd, err := readCommand(bufio.NewReader(bytes.NewReader(b)))
		if err != nil {
			// A datagram comes whole: one cut short is malformed too.
			c.refuse(protocolError{err})
			return
		}
		if !c.waitAuth() {
			return
		}
		switch cmd.kind {
		case cmdHeart:
		case cmdPacket:
			c.packet(cmd.pkt, true)
		default:
			c.refuse(malformed("command %d in a datagram", cmd.kind))
			return
		}
	}
}

func (c *connection) packet(p packet, native bool) {
	c.mu.Lock()
	whole, ok := c.frags.add(p)
	if !ok {
		c.mu.Unlock()
		return
	}
	a := c.assocs[p.assoc]
	if a == nil {
		socket, err := net.ListenUDP("udp", nil)
		if err != nil {
			c.mu.Unlock()
			event("association %d: %v", p.assoc, err)
			return
		}
		a = &association{socket: socket, native: native}
		c.assocs[p.assoc] = a
		mode := "quic"
		if native {
			mode = "native"
		}
		event("association %d opened on port %d (%s)", p.assoc, socket.LocalAddr().(*net.UDPAddr).Port, mode)
		go c.replies(p.assoc, a)
	}
	c.mu.Unlock()
	if whole.target == "" {
		return
	}
	to, err := net.ResolveUDPAddr("udp", whole.target)
	if err != nil {
		event("association %d: %v", p.assoc, err)
		return
	}
	event("association %d: %d bytes to %s", p.assoc, len(whole.data), whole.target)
	a.socket.WriteToUDP(whole.data, to)
}

func (c *connection) replies(assoc uint16, a *association) {
	buf := make([]byte, 65536)
	for {
		n, from, err := a.socket.ReadFromUDP(buf)
		if err != nil {
			return
		}
		c.touch()
		id := a.nextID
		a.nextID++
		if a.native {
			for _, d := range encodePackets(assoc, id, from, buf[:n], nativeLimit) {
				c.q.SendMessage(d)
			}
			continue
		}
		s, err := c.q.OpenUniStream()
		if err != nil {
			return
		}
		s.Write(encodePackets(assoc, id, from, buf[:n], 0)[0])
		s.Close()
	}
}

func (c *connection) dissociate(assoc uint16) {
	c.mu.Lock()
	defer c.mu.Unlock()
	c.frags.forget(assoc)
	if a := c.assocs[assoc]; a != nil {
		a.socket.Close()
		delete(c.assocs, assoc)
	}
	event("dissociate %d", assoc)
}
