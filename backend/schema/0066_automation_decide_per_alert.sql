-- The rule runner's first run: its delivery statement decides once per alert, not once per
-- alert and channel. Each alert carries a mask of its new channels and of those that may be
-- sent; the cooldown within the run is a window over the alerts, and the rows of the channels are
-- only spread out where they are written. Each alert's payload is built once, from arrays.

-- One rule's alerts at `p_now`, delivered set-wise: one statement takes the alerts on every
-- channel whose key the log does not hold yet, decides each status in the rule's order
-- (inactive, preference, provider, cooldown), writes all the new log rows and the notices of the
-- sent in_app rows; the mails of the sent email rows follow. A failure anywhere in a send, or
-- alerts that retry an earlier failed row, take the one-by-one path, which records each failure
-- on its own row. Returns {created, sent, skipped, failed}.
create or replace function kelmar.automation_deliver_rule(p_rule public.automation_rules,
                                                          p_now timestamptz)
returns integer[]
-- The log grows during a run faster than its statistics, so a plan made while it was small would
-- scan it for every subject: its probes stay index probes. The estimates of the functions' rows
-- would also have the statements compiled, a cost of its own.
language plpgsql security definer set search_path = '' set enable_seqscan = off set jit = off
as $$
declare
  a uuid := p_rule.association_id;
  v_cooldown integer := greatest(p_rule.cooldown_minutes, 0);
  v_counts integer[];
  v_to text[];
  v_subjects text[];
  v_bodies text[];
  v_rule_prefix text := a::text || ':' || p_rule.rule_code || ':';
  -- The rule's channels in order; channel i is bit i - 1 of the masks below.
  v_channels text[];
  v_in_app bigint;
  v_email bigint;
  v_other bigint;
begin
  if exists (select 1 from public.notification_delivery_logs d
             where d.association_id = a and d.rule_code = p_rule.rule_code
               and d.status = 'failed' and d.attempts < 3)
     and exists (select 1 from kelmar.automation_alerts(p_rule, p_now) x
                 cross join lateral jsonb_array_elements_text(p_rule.channels) ch(name)
                 where (select d.status = 'failed' and d.attempts < 3
                        from public.notification_delivery_logs d
                        where d.dedupe_key
                              = a || ':' || p_rule.rule_code || ':' || x.alert_type || ':'
                                || coalesce(x.subject, '') || ':' || coalesce(x.stage, '') || ':'
                                || x.user_id || ':' || ch.name)) then
    return kelmar.automation_deliver_each(p_rule, p_now);
  end if;

  begin
    v_channels := array(select c.name
                        from jsonb_array_elements_text(p_rule.channels) with ordinality c(name, i)
                        order by c.i);
    if coalesce(array_length(v_channels, 1), 0) > 62 then
      return kelmar.automation_deliver_each(p_rule, p_now);
    end if;
    select coalesce(bit_or(1::bigint << (c.i - 1)::integer) filter (where c.name = 'in_app'), 0),
           coalesce(bit_or(1::bigint << (c.i - 1)::integer) filter (where c.name = 'email'), 0),
           coalesce(bit_or(1::bigint << (c.i - 1)::integer)
                      filter (where c.name not in ('in_app', 'email', 'sms', 'push')), 0)
      into v_in_app, v_email, v_other
    from unnest(v_channels) with ordinality c(name, i);

    -- Each alert's keys are built from its prefixes, taken once per alert (the association and
    -- the recipient turned into text once, not once per channel and use).
    with alerts as materialized (
      select y.*, y.subject_prefix || y.user_id::text || ':' as key_prefix
      from (
        select x.ord, x.alert_type, x.subject, x.stage, x.user_id, x.title, x.message, x.url,
               x.action_type, x.preference,
               v_rule_prefix || x.alert_type || ':' || coalesce(x.subject, '') || ':'
                 || coalesce(x.stage, '') || ':' as subject_prefix
        from kelmar.automation_alerts(p_rule, p_now)
               with ordinality as x(alert_type, subject, stage, user_id, title, message, url,
                                    action_type, preference, ord)
        offset 0
      ) y
    ),
    -- The keys already logged, read subject by subject: the keys of one subject (its recipients
    -- and channels) are one range of the key index, whose order is bytewise, so a run with
    -- nothing new reads each subject's range once instead of probing every key.
    logged as materialized (
      select l.dedupe_key
      from (select distinct x.subject_prefix from alerts x) g
      cross join lateral (
        select d.dedupe_key
        from public.notification_delivery_logs d
        where d.dedupe_key >= g.subject_prefix
          and d.dedupe_key < pg_catalog.left(g.subject_prefix, -1) || ';'
      ) l
    ),
    -- Each alert's channels whose key the log does not hold yet, as a mask.
    news as (
      select x.ord, bit_or(1::bigint << (c.i - 1)::integer) as mask
      from alerts x
      cross join unnest(v_channels) with ordinality c(name, i)
      where not exists (select 1 from logged l where l.dedupe_key = x.key_prefix || c.name)
      group by x.ord
    ),
    -- The alerts with a new row, one row each, with the mask of their new channels and of those
    -- that may be sent (no skip for the user, the preferences or the provider). Only users of
    -- the rule's own association: staff and others are never reached.
    fresh as materialized (
      select s.*,
             s.new_mask
               & case when s.is_active is false
                           or (s.preference = 'payment_alerts' and s.payment_alerts is false)
                           or (s.preference = 'event_reminders' and s.event_reminders is false)
                        then 0::bigint
                      else v_other
                           | case when s.app_notifications is false then 0::bigint
                                  else v_in_app end
                           | case when s.email_notifications is false then 0::bigint
                                  else v_email end
                 end as open_mask
      from (
        select x.ord, x.alert_type, x.subject, x.stage, x.user_id, x.title, x.message, x.url,
               x.action_type, x.preference, x.key_prefix, u.email, u.is_active,
               u.email_notifications, u.sms_notifications, u.app_notifications,
               u.payment_alerts, u.event_reminders,
               n.mask as new_mask
        from news n
        join alerts x on x.ord = n.ord
        join public.users u on u.id = x.user_id and u.association_id = a
      ) s
    ),
    -- Their texts are cleaned once per distinct text.
    titles as (
      select t.raw, kelmar.automation_plain(t.raw, 200) as plain
      from (select distinct f.title as raw from fresh f) t
    ),
    messages as (
      select t.raw, kelmar.automation_plain(t.raw, 2000) as plain
      from (select distinct f.message as raw from fresh f) t
    ),
    -- The recipients' channels an alert of the rule reached within the cooldown.
    recent as (
      select r.user_id, bit_or(1::bigint << (c.i - 1)::integer) as mask
      from (select distinct d.user_id, d.channel from public.notification_delivery_logs d
            where d.association_id = a and d.rule_code = p_rule.rule_code and d.status = 'sent'
              and d.sent_at > p_now - make_interval(mins => v_cooldown)
              and exists (select 1 from fresh f where f.open_mask <> 0)) r
      join unnest(v_channels) with ordinality c(name, i) on c.name = r.channel
      group by r.user_id
    ),
    -- With a cooldown, the channels that earlier alerts of this run opened to the same
    -- recipient (the window over the alerts that open any).
    earlier as (
      select e.ord, e.mask
      from (select f.ord,
                   bit_or(f.open_mask) over (partition by f.user_id order by f.ord
                                             rows between unbounded preceding and 1 preceding)
                     as mask
            from fresh f
            where v_cooldown > 0 and f.open_mask <> 0) e
      where e.mask <> 0
    ),
    -- Each alert's sent channels: the open ones that are no duplicate (reached within the
    -- cooldown, or opened by an earlier alert of this run). The texts and payload are built
    -- once per alert, shared by its channels' rows; the notice and mail flags are booleans.
    decided as materialized (
      select w.*, (w.sent_mask & v_in_app) <> 0 as noticed, (w.sent_mask & v_email) <> 0 as mailed,
             jsonb_object(array['title', 'message', 'subject_id', 'stage', 'action_url'],
                          array[w.title, w.message, w.subject, w.stage, w.url]) as payload
      from (
        select f.ord, f.alert_type, f.subject, f.stage, f.user_id, f.url, f.action_type,
               f.preference, f.key_prefix, f.email, f.is_active, f.email_notifications,
               f.sms_notifications, f.app_notifications, f.payment_alerts, f.event_reminders,
               f.new_mask,
               f.open_mask & ~(coalesce(e.mask, 0) | coalesce(r.mask, 0)) as sent_mask,
               coalesce(t.plain, '') as title, coalesce(m.plain, '') as message
        from fresh f
        left join earlier e on e.ord = f.ord
        left join recent r on r.user_id = f.user_id
        left join titles t on t.raw = f.title
        left join messages m on m.raw = f.message
      ) w
    ),
    -- Every new row is written: no key is taken by another run in between (runs of an
    -- association hold its lock), and a key repeated among the alerts fails the statement and
    -- takes the one-by-one path. So the notices, the mails and the counts follow the decided
    -- alerts, without reading the written rows back.
    written as (
      insert into public.notification_delivery_logs (association_id, user_id, rule_code,
                                                     channel, alert_type, status, provider,
                                                     sent_at, payload, dedupe_key, attempts,
                                                     created_at)
      select a, d.user_id, p_rule.rule_code, c.name, d.alert_type, k.status,
             case c.name when 'in_app' then 'kelmar' when 'email' then 'outbox' end,
             case when k.status = 'sent' then p_now end, d.payload, d.key_prefix || c.name,
             case when k.status = 'sent' then 1 else 0 end, p_now
      from decided d
      cross join lateral unnest(v_channels) with ordinality c(name, i)
      cross join lateral (
        select case when d.is_active is false then 'skipped_user_inactive'
                    when (c.name = 'email' and d.email_notifications is false)
                         or (c.name = 'sms' and d.sms_notifications is false)
                         or (c.name in ('in_app', 'push') and d.app_notifications is false)
                         or (d.preference = 'payment_alerts' and d.payment_alerts is false)
                         or (d.preference = 'event_reminders' and d.event_reminders is false)
                      then 'skipped_preference_disabled'
                    when c.name in ('sms', 'push') then 'skipped_provider_missing'
                    when d.sent_mask & (1::bigint << (c.i - 1)::integer) <> 0 then 'sent'
                    else 'skipped_duplicate'
               end as status
      ) k
      where d.new_mask & (1::bigint << (c.i - 1)::integer) <> 0
    ),
    notices as (
      insert into public.notifications (user_id, association_id, type, title, message, data,
                                        action_url, action_type)
      select d.user_id, a,
             case when d.action_type = 'finance' then 'announcement_posted'
                  when p_rule.rule_code like 'meeting%' then 'meeting_reminder'
                  when p_rule.rule_code like 'vote%' then 'reminder'
                  else 'system_alert' end,
             d.title, d.message,
             jsonb_build_object('source', 'automation', 'rule_code', p_rule.rule_code,
                                'subject_id', d.subject),
             d.url, d.action_type
      from decided d
      where d.noticed
    ),
    mails as materialized (
      select d.ord, d.email, d.title, d.message from decided d where d.mailed
    )
    select array[sum(bit_count(d.new_mask::bit(64)))::integer,
                 sum(bit_count(d.sent_mask::bit(64)))::integer,
                 sum(bit_count(d.new_mask::bit(64)) - bit_count(d.sent_mask::bit(64)))
                   ::integer, 0],
           (select array_agg(m.email order by m.ord) from mails m),
           (select array_agg(m.title order by m.ord) from mails m),
           (select array_agg(m.message order by m.ord) from mails m)
      into v_counts, v_to, v_subjects, v_bodies
    from decided d;
    v_counts := array[coalesce(v_counts[1], 0), coalesce(v_counts[2], 0),
                      coalesce(v_counts[3], 0), 0];
    perform kelmar.send_logged_mails(v_to, v_subjects, v_bodies, 'automation',
                                     jsonb_build_object('rule_code', p_rule.rule_code));
  exception when others then
    return kelmar.automation_deliver_each(p_rule, p_now);
  end;
  return v_counts;
end
$$;

revoke execute on function kelmar.automation_deliver_rule(public.automation_rules, timestamptz)
  from public;
